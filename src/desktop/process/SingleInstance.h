#pragma once

#include <QLockFile>
#include <QString>
#include <chrono>

// One Tarvex per user session, by a lock file in the user's runtime
// directory. A lock left by a process that died is taken over.
class SingleInstance
{
public:
    // Long enough for a relaunch: the old process lets go about a second
    // after it started the new one.
    static constexpr std::chrono::milliseconds kRelaunchWait{5000};

    explicit SingleInstance(const QString &lockPath = defaultLockPath());
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // $XDG_RUNTIME_DIR/tarvex.lock, else a per-user name in the temp dir.
    static QString defaultLockPath();

    // Waits up to `wait` for another instance to let go; false if it does not.
    bool acquire(std::chrono::milliseconds wait = kRelaunchWait);
    bool isAcquired() const { return m_lock.isLocked(); }
    void release() { m_lock.unlock(); }

private:
    QLockFile m_lock;
};
