#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <sys/types.h>

// The settings file on disk, as the POSIX calls see it: read with a stamp
// that tells a later change, locked against other writers, replaced whole,
// kept aside when damaged, and cleaned of what killed writers left behind.
// Knows nothing of layers or pending changes; SettingsStore does.
class SettingsFile
{
public:
    // Enough of stat() to notice that the file was replaced or rewritten.
    struct Stamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;

        bool operator==(const Stamp &) const = default;
    };

    enum class Status
    {
        Ok,
        Missing,
        Damaged, // read, but not a JSON object
        Failed   // not read at all (permissions, I/O)
    };
    struct Reading
    {
        Status status = Status::Missing;
        QVariantMap values; // Ok only
        Stamp stamp;        // all but Failed
        QString problem;    // Damaged and Failed: why, in one line
    };

    // Held while it lives. flock on the directory: no lock file to leave
    // behind, and the kernel drops the lock of a killed writer.
    class Lock
    {
    public:
        Lock(Lock &&other) noexcept;
        Lock &operator=(Lock &&) = delete;
        ~Lock();

    private:
        friend class SettingsFile;
        explicit Lock(int fd)
            : m_fd(fd)
        {}
        int m_fd;
    };

    explicit SettingsFile(const QString &path);

    QString path() const { return m_path; }

    Reading read() const;
    // One stat(): cheap enough for every read of a setting.
    Stamp stampNow() const;

    // Waits a little for another process's write; nothing (and `problem`
    // set) when the lock cannot be had.
    std::optional<Lock> lock(QString *problem) const;
    // Creates the folder, the user's alone like the file.
    void makeDirectory() const;

    // The remaining calls want the lock held.

    // Writes `bytes` to a new file of mode 0600 and renames it over the file.
    bool replace(const QByteArray &bytes, QString *problem) const;
    // Moves a damaged file to a name of its own, byte for byte, and says so
    // in one line, with `problem` as the reason. A failure is logged once per
    // run: it would otherwise repeat at every write.
    bool keepAside(const QString &problem);
    bool hasStrayTemporaries() const;
    // Every writer holds the lock while its temporary exists, so any left
    // now belongs to a writer that was killed.
    void removeStrayTemporaries() const;

private:
    QString finalPath() const;

    QString m_path;
    QByteArray m_nativePath;
    QByteArray m_nativeDir;
    bool m_warnedKeepAside = false;
};
