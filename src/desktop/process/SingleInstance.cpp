#include "process/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

SingleInstance::SingleInstance(const QString &lockPath)
    : m_lock(lockPath)
{
    // A running instance may hold the lock for weeks: only a dead owner
    // makes it stale, never its age.
    m_lock.setStaleLockTime(0);
}

QString SingleInstance::defaultLockPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(QStringLiteral("tarvex.lock"));
    }
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("tarvex-%1.lock").arg(quint64(::getuid())));
}

bool SingleInstance::acquire(std::chrono::milliseconds wait)
{
    return m_lock.isLocked() || m_lock.tryLock(wait);
}
