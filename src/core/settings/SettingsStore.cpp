#include "settings/SettingsStore.h"

#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

// A deferred save that failed (a held lock, a full disk) is tried again.
constexpr int kRetryDelayMs = 2000;
constexpr int kMaxRetries = 5;

using Status = SettingsFile::Status;

// Puts a value into the shape it has after a trip through the JSON file.
QVariant normalized(const QVariant &value)
{
    return QJsonValue::fromVariant(value).toVariant();
}

// JSON's null, as the file or a caller may hold it: no value at all.
bool isNull(const QVariant &value)
{
    return value.typeId() == QMetaType::Nullptr;
}

} // namespace

class SettingsStore::Private
{
public:
    SettingsFile file;

    QVariantMap disk;                               // the file as last read or written
    QMap<QString, std::optional<QVariant>> changes; // ours, not yet written; nullopt removes
    QVariantMap merged;                             // disk overlaid with changes, no nulls
    QVariantMap defaults;
    SettingsFile::Stamp stamp;

    QObject context; // owns the deferred-save timers
    bool saveQueued = false;
    bool quitHooked = false;
    int retries = 0;
    bool warnedWrite = false;
    bool warnedRead = false;
    bool existedAtOpen = true;
    int batches = 0; // open Batch objects
    bool lookedInBatch = false;

    explicit Private(const QString &filePath)
        : file(filePath)
    {}

    void load();
    void refresh();
    void adopt(const SettingsFile::Reading &reading);
    bool keepAside(const QString &problem);
    void rebuildMerged();
    bool write();
    void queueSave(int delayMs = 0);
};

void SettingsStore::Private::load()
{
    const SettingsFile::Reading reading = file.read();
    existedAtOpen = reading.status != Status::Missing;
    adopt(reading);
    if (file.hasStrayTemporaries()) {
        QString ignored;
        if (const auto lock = file.lock(&ignored)) {
            file.removeStrayTemporaries();
        }
    }
}

// Cheap when nothing changed: one stat(), none more inside a batch.
void SettingsStore::Private::refresh()
{
    if (batches > 0) {
        if (lookedInBatch) {
            return;
        }
        lookedInBatch = true;
    }
    if (file.stampNow() == stamp) {
        return;
    }
    adopt(file.read());
}

void SettingsStore::Private::adopt(const SettingsFile::Reading &reading)
{
    switch (reading.status) {
    case Status::Ok:
    case Status::Missing:
        disk = reading.values;
        stamp = reading.stamp;
        break;
    case Status::Damaged: {
        // Not this very file again until it changes.
        stamp = reading.stamp;
        // Look again under the lock: a damaged file is only ever moved by one
        // process, and it may have been mended meanwhile.
        QString lockProblem;
        const auto lock = file.lock(&lockProblem);
        if (!lock) {
            break;
        }
        const SettingsFile::Reading again = file.read();
        if (again.status == Status::Damaged) {
            stamp = keepAside(again.problem) ? SettingsFile::Stamp() : again.stamp;
        } else if (again.status != Status::Failed) {
            disk = again.values;
            stamp = again.stamp;
        }
        break;
    }
    case Status::Failed:
        // Unreadable for now (permissions, I/O): keep what we know.
        if (!warnedRead) {
            qWarning("settings: cannot read %s: %s", qPrintable(file.path()),
                     qPrintable(reading.problem));
            warnedRead = true;
        }
        return;
    }
    rebuildMerged();
}

// Called with the lock held.
bool SettingsStore::Private::keepAside(const QString &problem)
{
    if (!file.keepAside(problem)) {
        return false;
    }
    // What this process already knew stays and is written back with the next
    // save; the damaged content itself lives on in the aside copy.
    for (auto it = disk.constBegin(); it != disk.constEnd(); ++it) {
        if (!changes.contains(it.key())) {
            changes.insert(it.key(), it.value());
        }
    }
    disk.clear();
    if (!changes.isEmpty()) {
        queueSave();
    }
    return true;
}

void SettingsStore::Private::rebuildMerged()
{
    merged.clear();
    for (auto it = disk.constBegin(); it != disk.constEnd(); ++it) {
        // A hand-edited null must not hide the default.
        if (!isNull(it.value())) {
            merged.insert(it.key(), it.value());
        }
    }
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value() && !isNull(*it.value())) {
            merged.insert(it.key(), *it.value());
        } else {
            merged.remove(it.key());
        }
    }
}

bool SettingsStore::Private::write()
{
    if (changes.isEmpty()) {
        return true;
    }
    QString problem;
    const auto failed = [&] {
        if (!warnedWrite) {
            qWarning("settings: cannot write %s: %s", qPrintable(file.path()), qPrintable(problem));
            warnedWrite = true;
        }
        return false;
    };

    file.makeDirectory();
    const auto lock = file.lock(&problem);
    if (!lock) {
        return failed();
    }
    file.removeStrayTemporaries();

    // Start from what is on disk now, so that the other process's keys survive.
    const SettingsFile::Reading reading = file.read();
    QVariantMap values = reading.values;
    if (reading.status == Status::Damaged || reading.status == Status::Failed) {
        problem = reading.problem;
        if (reading.status == Status::Failed || !keepAside(reading.problem)) {
            return failed();
        }
    }
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value()) {
            values.insert(it.key(), *it.value());
        } else {
            values.remove(it.key());
        }
    }
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(values)).toJson();
    if (!file.replace(bytes, &problem)) {
        return failed();
    }
    stamp = file.stampNow();
    disk = values;
    changes.clear();
    rebuildMerged();
    warnedWrite = false;
    retries = 0;
    return true;
}

// The alert check writes without flushing and relies on this.
void SettingsStore::Private::queueSave(int delayMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (saveQueued || !app || QThread::currentThread() != app->thread()) {
        return;
    }
    if (!quitHooked) {
        quitHooked = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, &context, [this] { write(); });
    }
    saveQueued = true;
    QTimer::singleShot(delayMs, &context, [this] {
        saveQueued = false;
        if (!write() && !changes.isEmpty() && retries < kMaxRetries) {
            ++retries;
            queueSave(kRetryDelayMs);
        }
    });
}

QString SettingsStore::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tarvex/settings.json");
}

SettingsStore::SettingsStore(const QString &filePath)
    : d(std::make_shared<Private>(filePath))
{
    d->load();
}

SettingsStore::~SettingsStore()
{
    d->write();
}

SettingsStore::Batch::Batch(const SettingsStore &store)
    : m_store(store.d)
{
    if (store.d->batches++ == 0) {
        store.d->lookedInBatch = false;
    }
}

SettingsStore::Batch::~Batch()
{
    if (const std::shared_ptr<Private> store = m_store.lock()) {
        --store->batches;
    }
}

QVariant SettingsStore::value(const QString &key) const
{
    d->refresh();
    const auto it = d->merged.constFind(key);
    if (it != d->merged.constEnd()) {
        return *it;
    }
    return d->defaults.value(key);
}

std::optional<QVariantMap> SettingsStore::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return v.toMap();
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    d->refresh();
    const QVariant stored = normalized(value);
    if (isNull(stored)) {
        d->changes.insert(key, std::nullopt);
    } else {
        d->changes.insert(key, stored);
    }
    d->rebuildMerged();
    d->queueSave();
}

void SettingsStore::removeValue(const QString &key)
{
    setValue(key, QVariant());
}

void SettingsStore::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        const QVariant value = normalized(it.value());
        if (isNull(value)) {
            d->defaults.remove(it.key());
        } else {
            d->defaults.insert(it.key(), value);
        }
    }
}

bool SettingsStore::synchronize()
{
    return d->write();
}

QString SettingsStore::filePath() const
{
    return d->file.path();
}

bool SettingsStore::fileExistedAtOpen() const
{
    return d->existedAtOpen;
}
