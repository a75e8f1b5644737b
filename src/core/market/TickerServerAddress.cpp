#include "market/TickerServerAddress.h"

#include "TarvexConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the packaged socket unit listens, below the runtime directory.
const auto kSocketBelowRuntime = QStringLiteral("tarvex/tickerd.sock");

// A directory of `uid`'s that no one else may write to. A link is refused
// where it could lead anywhere (`follow` is false for the socket's own
// directory).
bool isPrivateDirectory(const QString &path, uid_t uid, bool follow, QString *why)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status = {};
    const int result =
        follow ? ::stat(native.constData(), &status) : ::lstat(native.constData(), &status);
    if (result != 0) {
        *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        *why = QStringLiteral("%1 is not a directory").arg(path);
        return false;
    }
    if (status.st_uid != uid) {
        *why = QStringLiteral("%1 belongs to uid %2, not to uid %3")
                   .arg(path)
                   .arg(status.st_uid)
                   .arg(uid);
        return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = QStringLiteral("%1 may be written by other users (mode %2)")
                   .arg(path)
                   .arg(status.st_mode & 07777, 4, 8, QChar(u'0'));
        return false;
    }
    return true;
}

} // namespace

TickerServerAddress::Inputs TickerServerAddress::fromProcess()
{
    return {qEnvironmentVariable("TARVEX_BASE_URL").trimmed(),
            qEnvironmentVariable("XDG_RUNTIME_DIR"), ::geteuid()};
}

QString TickerServerAddress::userSocketPath(const QString &runtimeDirectory)
{
    if (!QDir::isAbsolutePath(runtimeDirectory)) {
        return {};
    }
    return QDir::cleanPath(runtimeDirectory + u'/' + kSocketBelowRuntime);
}

QUrl TickerServerAddress::socketUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("unix"));
    url.setPath(path);
    return url;
}

TickerServerAddress::Socket TickerServerAddress::checkSocket(const QString &path, uid_t uid,
                                                             QString *why)
{
    QString reason;
    const auto refuse = [&](Socket socket) {
        if (why) {
            *why = reason;
        }
        return socket;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat status = {};
    if (::lstat(native.constData(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Socket::Absent;
        }
        reason = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return refuse(Socket::NotASocket);
    }
    if (!S_ISSOCK(status.st_mode)) {
        reason = QStringLiteral("%1 is not a socket").arg(path);
        return refuse(Socket::NotASocket);
    }
    if (status.st_uid != uid) {
        reason = QStringLiteral("%1 belongs to uid %2, not to uid %3")
                     .arg(path)
                     .arg(status.st_uid)
                     .arg(uid);
        return refuse(Socket::ForeignOwner);
    }
    // The socket's directory must not be a link; the runtime directory
    // itself may be one (some systems link it elsewhere), but what it leads
    // to is checked the same way.
    const QString directory = QFileInfo(path).path();
    if (!isPrivateDirectory(directory, uid, false, &reason) ||
        !isPrivateDirectory(QFileInfo(directory).path(), uid, true, &reason)) {
        return refuse(Socket::UnsafeDirectory);
    }
    // HttpBaseUrl reads a ':' as the start of the path below the socket.
    if (path.contains(u':')) {
        reason = QStringLiteral("%1 has a ':' in its path").arg(path);
        return refuse(Socket::UnusablePath);
    }
    return Socket::Trusted;
}

TickerServerAddress::Choice TickerServerAddress::choose(const Inputs &inputs)
{
    Choice choice;
    choice.socketPath = userSocketPath(inputs.runtimeDirectory);
    if (!inputs.environmentUrl.isEmpty()) {
        choice.baseUrl = QUrl(inputs.environmentUrl);
        choice.source = Source::Environment;
        return choice;
    }
    if (!choice.socketPath.isEmpty()) {
        choice.socket = checkSocket(choice.socketPath, inputs.uid, &choice.refusal);
        if (choice.socket == Socket::Trusted) {
            choice.baseUrl = socketUrl(choice.socketPath);
            choice.source = Source::UserSocket;
            return choice;
        }
    }
    choice.baseUrl = QUrl(QStringLiteral(TARVEX_BASE_URL));
    return choice;
}

TickerServerAddress::Choice TickerServerAddress::chooseForProcess()
{
    Choice choice = choose(fromProcess());
    static std::atomic_bool told = false;
    if (!choice.refusal.isEmpty() && !told.exchange(true)) {
        qWarning().noquote() << QStringLiteral("Not using the ticker server socket (%1); using %2")
                                    .arg(choice.refusal, choice.baseUrl.toDisplayString());
    }
    return choice;
}
