#include "market/ServerStartHint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

bool ServerStartHint::hasUserManager(const QString &runtimeDirectory)
{
    return QDir::isAbsolutePath(runtimeDirectory) &&
           QFileInfo::exists(QDir(runtimeDirectory).filePath(QStringLiteral("systemd/private")));
}

bool ServerStartHint::hasUserManager()
{
    return hasUserManager(qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

QString ServerStartHint::command(bool userManager)
{
    if (userManager) {
        return QStringLiteral("systemctl --user start tarvex-tickerd.socket");
    }
    // Written with the variable rather than its value, so that it runs as
    // written in the user's own shell whatever the path holds. Without a
    // runtime directory the server listens where the build's address points.
    if (QDir::isAbsolutePath(qEnvironmentVariable("XDG_RUNTIME_DIR"))) {
        return QStringLiteral(
            "tarvex-tickerd --live --socket \"$XDG_RUNTIME_DIR/tarvex/tickerd.sock\" &");
    }
    return QStringLiteral("tarvex-tickerd --live &");
}

QString ServerStartHint::text(bool userManager)
{
    return QCoreApplication::translate("ServerStartHint", "启动行情服务器：%1")
        .arg(command(userManager));
}

QString ServerStartHint::text()
{
    return text(hasUserManager());
}
