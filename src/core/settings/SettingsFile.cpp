#include "settings/SettingsFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a write waits for another process's write to finish.
constexpr int kLockWaitMs = 2000;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A path may hold any byte but "/" and NUL; the log line stays one line.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = u'?';
        }
    }
    return text;
}

SettingsFile::Stamp stampOf(const struct stat &st)
{
    SettingsFile::Stamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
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
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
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

void removeTemporariesOf(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QDir dir = info.absoluteDir();
    const QStringList stray =
        dir.entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::System);
    for (const QString &name : stray) {
        ::unlink(QFile::encodeName(dir.filePath(name)).constData());
    }
}

} // namespace

SettingsFile::Lock::Lock(Lock &&other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

SettingsFile::Lock::~Lock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

SettingsFile::SettingsFile(const QString &path)
    : m_path(path)
    , m_nativePath(QFile::encodeName(path))
    , m_nativeDir(QFile::encodeName(QFileInfo(path).absolutePath()))
{}

SettingsFile::Reading SettingsFile::read() const
{
    Reading reading;
    Fd fd(::open(m_nativePath.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) {
        if (errno == ENOENT) {
            reading.status = Status::Missing;
            return reading;
        }
        reading.status = Status::Failed;
        reading.problem = errnoText(errno);
        return reading;
    }
    struct stat st;
    QByteArray bytes;
    if (::fstat(fd.get(), &st) != 0 || !readAll(fd.get(), &bytes)) {
        reading.status = Status::Failed;
        reading.problem = errnoText(errno);
        return reading;
    }
    reading.stamp = stampOf(st);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        reading.status = Status::Damaged;
        reading.problem =
            QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
        return reading;
    }
    if (!doc.isObject()) {
        reading.status = Status::Damaged;
        reading.problem = QStringLiteral("not a JSON object");
        return reading;
    }
    reading.status = Status::Ok;
    reading.values = doc.object().toVariantMap();
    return reading;
}

SettingsFile::Stamp SettingsFile::stampNow() const
{
    struct stat st;
    return ::stat(m_nativePath.constData(), &st) == 0 ? stampOf(st) : Stamp();
}

std::optional<SettingsFile::Lock> SettingsFile::lock(QString *problem) const
{
    Fd dir(::open(m_nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid()) {
        *problem = errnoText(errno);
        return std::nullopt;
    }
    QDeadlineTimer deadline(kLockWaitMs);
    while (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *problem = errnoText(errno);
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            *problem = QStringLiteral("the settings are locked by another process");
            return std::nullopt;
        }
        QThread::msleep(5);
    }
    return Lock(dir.release());
}

void SettingsFile::makeDirectory() const
{
    const QString dirPath = QFile::decodeName(m_nativeDir);
    QDir().mkpath(QFileInfo(dirPath).absolutePath());
    ::mkdir(m_nativeDir.constData(), 0700);
}

// A settings file that is a symbolic link (into a dotfiles folder, say) stays
// one: the link's target is replaced, not the link.
QString SettingsFile::finalPath() const
{
    struct stat st;
    if (::lstat(m_nativePath.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const QFileInfo link(m_path);
        QString target = link.canonicalFilePath();
        // A link whose file is gone (kept aside as damaged, say) gets it back.
        if (target.isEmpty()) {
            target = link.symLinkTarget();
        }
        if (!target.isEmpty()) {
            return target;
        }
    }
    return m_path;
}

// The new file has no name until it is complete (O_TMPFILE), so a killed
// writer leaves at most a finished file under a temporary name, which the
// next writer removes.
bool SettingsFile::replace(const QByteArray &bytes, QString *problem) const
{
    const QString target = finalPath();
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

// Never replaces an earlier aside copy.
bool SettingsFile::keepAside(const QString &problem)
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
        if (!m_warnedKeepAside) {
            m_warnedKeepAside = true;
            qWarning("settings: %s is damaged (%s) and cannot be kept aside (%s); leaving it alone",
                     qPrintable(oneLine(m_path)), qPrintable(oneLine(problem)),
                     qPrintable(errnoText(error)));
        }
        return false;
    }
    qWarning("settings: %s is damaged (%s); kept it as %s and started empty",
             qPrintable(oneLine(m_path)), qPrintable(oneLine(problem)), qPrintable(oneLine(aside)));
    return true;
}

bool SettingsFile::hasStrayTemporaries() const
{
    const QFileInfo info(m_path);
    return !QDir(QFile::decodeName(m_nativeDir))
                .entryList({info.fileName() + QStringLiteral(".tmp-*")},
                           QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

void SettingsFile::removeStrayTemporaries() const
{
    removeTemporariesOf(m_path);
    const QString target = finalPath();
    if (target != m_path) {
        removeTemporariesOf(target);
    }
}
