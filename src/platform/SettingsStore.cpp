/*
 * Keeps settings in memory, loaded from a JSON file when the store is built. Reads try the stored
 * values and then the registered defaults; writes touch only the stored map and mark it dirty
 * until synchronize() has replaced the file. Defaults are not written out.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

class SettingsStore::Private
{
public:
    QString path;
    QVariantMap stored;
    QVariantMap defaults;
    bool dirty = false;

    void load()
    {
        QFile file(path);
        // A missing or unreadable file leaves the store empty, as does content that is not a JSON
        // object.
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        stored = doc.object().toVariantMap();
    }
};

SettingsStore &SettingsStore::standard()
{
    static SettingsStore store(standardFilePath());
    return store;
}

QString SettingsStore::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tarvex/settings.json");
}

SettingsStore::SettingsStore(const QString &filePath)
    : d(new Private)
{
    d->path = filePath;
    d->load();
}

SettingsStore::~SettingsStore()
{
    synchronize();
    delete d;
}

QVariant SettingsStore::value(const QString &key) const
{
    const auto it = d->stored.constFind(key);
    if (it != d->stored.constEnd()) {
        return *it;
    }
    return d->defaults.value(key);
}

std::optional<QVariantMap> SettingsStore::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    // A registered default counts here too, because value() falls back on it.
    if (v.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return v.toMap();
}

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    // An invalid variant means removal, after which a registered default shows through again.
    if (!value.isValid()) {
        d->stored.remove(key);
    } else {
        d->stored.insert(key, value);
    }
    d->dirty = true;
}

void SettingsStore::removeValue(const QString &key)
{
    setValue(key, QVariant());
}

void SettingsStore::registerDefaults(const QVariantMap &defaults)
{
    d->defaults.insert(defaults);
}

bool SettingsStore::synchronize()
{
    if (!d->dirty) {
        return true;
    }
    QDir().mkpath(QFileInfo(d->path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), which also
    // fails after a write error. The old file then survives, and the dirty flag stays set so that
    // the next call tries again.
    QSaveFile file(d->path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QJsonDocument(QJsonObject::fromVariantMap(d->stored)).toJson());
    if (!file.commit()) {
        return false;
    }
    d->dirty = false;
    return true;
}

QString SettingsStore::filePath() const
{
    return d->path;
}
