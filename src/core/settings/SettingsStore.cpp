#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a write waits for another process's write to finish.
constexpr int kLockWaitMs = 2000;
// A deferred save that failed (a held lock, a full disk) is tried again.
constexpr int kRetryDelayMs = 2000;
constexpr int kMaxRetries = 5;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Enough of stat() to notice that the file was replaced or rewritten.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;

    static FileStamp of(const struct stat &st)
    {
        FileStamp s;
        s.exists = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        return s;
    }

    bool operator==(const FileStamp &) const = default;
};

// Puts a value into the shape it has after a trip through the JSON file.
QVariant normalized(const QVariant &value)
{
    return QJsonValue::fromVariant(value).toVariant();
}

class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool readAll(int fd, QByteArray *out)
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        out->append(buffer, n);
    }
}

} // namespace

class SettingsStore::Private
{
public:
    enum class ReadResult
    {
        Ok,
        Missing,
        Damaged,
        Failed
    };

    QString path;
    QByteArray nativePath;
    QByteArray nativeDir;
    QString tempPrefix; // file name prefix of our temporary files

    QVariantMap disk;                               // the file as last read or written
    QMap<QString, std::optional<QVariant>> changes; // ours, not yet written; nullopt removes
    QVariantMap merged;                             // disk overlaid with changes
    QVariantMap defaults;
    FileStamp stamp;

    QObject context; // owns the deferred-save timers
    bool saveQueued = false;
    bool quitHooked = false;
    int retries = 0;
    bool warnedWrite = false;
    bool warnedRead = false;

    explicit Private(const QString &filePath)
        : path(filePath)
        , nativePath(QFile::encodeName(filePath))
        , nativeDir(QFile::encodeName(QFileInfo(filePath).absolutePath()))
        , tempPrefix(QFileInfo(filePath).fileName() + QStringLiteral(".tmp-"))
    {}

    ReadResult readFile(QVariantMap *values, FileStamp *fileStamp, QString *problem) const;
    void load();
    void refresh();
    void adopt(ReadResult result, const QVariantMap &values, const FileStamp &fileStamp,
               const QString &problem);
    bool keepAside(const QString &problem);
    void rebuildMerged();
    bool write();
    bool lockDirectory(Fd *dir, QString *problem);
    QString finalPath() const;
    static void removeStaleTemporaries(const QString &filePath);
    bool hasStaleTemporaries() const;
    bool replaceFile(const QByteArray &bytes, const QString &target, QString *problem);
    void queueSave(int delayMs = 0);
};

SettingsStore::Private::ReadResult
SettingsStore::Private::readFile(QVariantMap *values, FileStamp *fileStamp, QString *problem) const
{
    Fd fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == ENOENT) {
            *fileStamp = FileStamp();
            return ReadResult::Missing;
        }
        *problem = errnoText(errno);
        return ReadResult::Failed;
    }
    struct stat st;
    QByteArray bytes;
    if (::fstat(fd.get(), &st) != 0 || !readAll(fd.get(), &bytes)) {
        *problem = errnoText(errno);
        return ReadResult::Failed;
    }
    *fileStamp = FileStamp::of(st);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *problem = error.errorString();
        return ReadResult::Damaged;
    }
    if (!doc.isObject()) {
        *problem = QStringLiteral("not a JSON object");
        return ReadResult::Damaged;
    }
    *values = doc.object().toVariantMap();
    return ReadResult::Ok;
}

void SettingsStore::Private::load()
{
    QVariantMap values;
    FileStamp fileStamp;
    QString problem;
    const ReadResult result = readFile(&values, &fileStamp, &problem);
    adopt(result, values, fileStamp, problem);
    if (hasStaleTemporaries()) {
        Fd dir;
        QString ignored;
        if (lockDirectory(&dir, &ignored)) {
            removeStaleTemporaries(path);
        }
    }
}

// Cheap when nothing changed: one stat().
void SettingsStore::Private::refresh()
{
    struct stat st;
    const FileStamp now =
        ::stat(nativePath.constData(), &st) == 0 ? FileStamp::of(st) : FileStamp();
    if (now == stamp) {
        return;
    }
    QVariantMap values;
    FileStamp fileStamp;
    QString problem;
    const ReadResult result = readFile(&values, &fileStamp, &problem);
    adopt(result, values, fileStamp, problem);
}

void SettingsStore::Private::adopt(ReadResult result, const QVariantMap &values,
                                   const FileStamp &fileStamp, const QString &problem)
{
    switch (result) {
    case ReadResult::Ok:
        disk = values;
        stamp = fileStamp;
        break;
    case ReadResult::Missing:
        disk.clear();
        stamp = fileStamp;
        break;
    case ReadResult::Damaged: {
        // Not this very file again until it changes.
        stamp = fileStamp;
        // Look again under the lock: a damaged file is only ever moved by one
        // process, and it may have been mended meanwhile.
        Fd dir;
        QString lockProblem;
        if (!lockDirectory(&dir, &lockProblem)) {
            break;
        }
        QVariantMap again;
        FileStamp againStamp;
        QString againProblem;
        switch (readFile(&again, &againStamp, &againProblem)) {
        case ReadResult::Ok:
            disk = again;
            stamp = againStamp;
            break;
        case ReadResult::Missing:
            disk.clear();
            stamp = againStamp;
            break;
        case ReadResult::Damaged:
            stamp = againStamp;
            if (keepAside(againProblem)) {
                stamp = FileStamp();
            }
            break;
        case ReadResult::Failed:
            break;
        }
        break;
    }
    case ReadResult::Failed:
        // Unreadable for now (permissions, I/O): keep what we know.
        if (!warnedRead) {
            qWarning("settings: cannot read %s: %s", qPrintable(path), qPrintable(problem));
            warnedRead = true;
        }
        return;
    }
    rebuildMerged();
}

// Called with the lock held. Moves the damaged file to a name of its own,
// byte for byte, never replacing an earlier aside copy.
bool SettingsStore::Private::keepAside(const QString &problem)
{
    const QString stampText =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // A symbolic link stays: the damaged file it points to is what moves.
    const QString damaged = finalPath();
    const QByteArray nativeDamaged = QFile::encodeName(damaged);
    QString aside;
    int error = 0;
    for (int n = 0; n < 100; ++n) {
        aside = damaged + QStringLiteral(".corrupt-") + stampText;
        if (n > 0) {
            aside += QLatin1Char('-') + QString::number(n);
        }
        const QByteArray nativeAside = QFile::encodeName(aside);
        if (::link(nativeDamaged.constData(), nativeAside.constData()) == 0) {
            ::unlink(nativeDamaged.constData());
            error = 0;
            break;
        }
        error = errno;
        if (error == EEXIST) {
            continue;
        }
        // No hard links here: a rename will do, as the name is still free.
        struct stat st;
        if (::lstat(nativeAside.constData(), &st) == 0) {
            error = EEXIST;
            continue;
        }
        if (::rename(nativeDamaged.constData(), nativeAside.constData()) == 0) {
            error = 0;
        } else {
            error = errno;
        }
        break;
    }
    if (error != 0) {
        qWarning("settings: %s is damaged (%s) and cannot be kept aside (%s); leaving it alone",
                 qPrintable(path), qPrintable(problem), qPrintable(errnoText(error)));
        return false;
    }
    qWarning("settings: %s is damaged (%s); kept it as %s and started empty", qPrintable(path),
             qPrintable(problem), qPrintable(aside));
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
    merged = disk;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value()) {
            merged.insert(it.key(), *it.value());
        } else {
            merged.remove(it.key());
        }
    }
}

// flock on the directory: no lock file to leave behind, and the kernel drops
// the lock of a killed writer.
bool SettingsStore::Private::lockDirectory(Fd *dir, QString *problem)
{
    dir->reset(::open(nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir->isValid()) {
        *problem = errnoText(errno);
        return false;
    }
    QDeadlineTimer deadline(kLockWaitMs);
    while (::flock(dir->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *problem = errnoText(errno);
            return false;
        }
        if (deadline.hasExpired()) {
            *problem = QStringLiteral("the settings are locked by another process");
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

bool SettingsStore::Private::hasStaleTemporaries() const
{
    return !QDir(QFile::decodeName(nativeDir))
                .entryList({tempPrefix + QLatin1Char('*')},
                           QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

// Called with the lock held: every writer holds it while its temporary file
// exists, so any temporary left now belongs to a writer that was killed.
void SettingsStore::Private::removeStaleTemporaries(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QDir dir = info.absoluteDir();
    const QStringList stale =
        dir.entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::System);
    for (const QString &name : stale) {
        ::unlink(QFile::encodeName(dir.filePath(name)).constData());
    }
}

// A settings file that is a symbolic link (into a dotfiles folder, say) stays
// one: the link's target is replaced, not the link.
QString SettingsStore::Private::finalPath() const
{
    struct stat st;
    if (::lstat(nativePath.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const QFileInfo link(path);
        QString target = link.canonicalFilePath();
        // A link whose file is gone (kept aside as damaged, say) gets it back.
        if (target.isEmpty()) {
            target = link.symLinkTarget();
        }
        if (!target.isEmpty()) {
            return target;
        }
    }
    return path;
}

// Writes bytes to a new file of mode 0600 and renames it over the settings
// file. The new file has no name until it is complete (O_TMPFILE), so a
// killed writer leaves at most a finished file under a temporary name, which
// the next writer removes.
bool SettingsStore::Private::replaceFile(const QByteArray &bytes, const QString &target,
                                         QString *problem)
{
    const QByteArray nativeTarget = QFile::encodeName(target);
    const QByteArray targetDir = QFile::encodeName(QFileInfo(target).absolutePath());
    const QByteArray tempName =
        QFile::encodeName(target + QStringLiteral(".tmp-") + QString::number(::getpid()));
    bool named = false;
    Fd fd(::open(targetDir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.isValid()) {
        // Not every file system has O_TMPFILE.
        fd.reset(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        named = true;
    }
    const auto fail = [&](int error) {
        *problem = errnoText(error);
        if (named) {
            ::unlink(tempName.constData());
        }
        return false;
    };
    if (!fd.isValid()) {
        *problem = errnoText(errno);
        return false;
    }
    if (::fchmod(fd.get(), 0600) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        return fail(errno);
    }
    if (!named) {
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd.get());
        if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, tempName.constData(),
                     AT_SYMLINK_FOLLOW) != 0) {
            return fail(errno);
        }
        named = true;
    }
    if (::rename(tempName.constData(), nativeTarget.constData()) != 0) {
        return fail(errno);
    }
    Fd dir(::open(targetDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isValid()) {
        ::fsync(dir.get());
    }
    return true;
}

bool SettingsStore::Private::write()
{
    if (changes.isEmpty()) {
        return true;
    }
    QString problem;
    const auto failed = [&] {
        if (!warnedWrite) {
            qWarning("settings: cannot write %s: %s", qPrintable(path), qPrintable(problem));
            warnedWrite = true;
        }
        return false;
    };

    // The directory is the user's alone, like the file.
    const QString dirPath = QFile::decodeName(nativeDir);
    QDir().mkpath(QFileInfo(dirPath).absolutePath());
    ::mkdir(nativeDir.constData(), 0700);
    Fd dir;
    if (!lockDirectory(&dir, &problem)) {
        return failed();
    }
    const QString target = finalPath();
    removeStaleTemporaries(path);
    if (target != path) {
        removeStaleTemporaries(target);
    }

    // Start from what is on disk now, so that the other process's keys survive.
    QVariantMap values;
    FileStamp fileStamp;
    ReadResult result = readFile(&values, &fileStamp, &problem);
    if (result == ReadResult::Damaged) {
        if (!keepAside(problem)) {
            return failed();
        }
        values.clear();
        result = ReadResult::Missing;
    }
    if (result == ReadResult::Failed) {
        return failed();
    }
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value()) {
            values.insert(it.key(), *it.value());
        } else {
            values.remove(it.key());
        }
    }
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(values)).toJson();
    if (!replaceFile(bytes, target, &problem)) {
        return failed();
    }
    struct stat st;
    stamp = ::stat(nativePath.constData(), &st) == 0 ? FileStamp::of(st) : FileStamp();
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
    : d(new Private(filePath))
{
    d->load();
}

SettingsStore::~SettingsStore()
{
    d->write();
    delete d;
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
    if (!value.isValid()) {
        d->changes.insert(key, std::nullopt);
    } else {
        d->changes.insert(key, normalized(value));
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
        d->defaults.insert(it.key(), normalized(it.value()));
    }
}

bool SettingsStore::synchronize()
{
    return d->write();
}

QString SettingsStore::filePath() const
{
    return d->path;
}
