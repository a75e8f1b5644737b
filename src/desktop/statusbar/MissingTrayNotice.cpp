#include "statusbar/MissingTrayNotice.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

bool MissingTrayNotice::isGnomeShell(const QString &currentDesktop)
{
    const QStringList names = currentDesktop.split(u':', Qt::SkipEmptyParts);
    const auto named = [&names](QStringView name) {
        return std::any_of(names.cbegin(), names.cend(), [name](const QString &each) {
            return each.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    return named(u"GNOME") && !named(u"GNOME-Flashback");
}

QString MissingTrayNotice::text(const QString &currentDesktop)
{
    QString text = QCoreApplication::translate(
        "MissingTrayNotice", "桌面没有系统托盘：Tarvex 的价格显示在一个小窗口中。");
    if (isGnomeShell(currentDesktop)) {
        text += u'\n' +
                QCoreApplication::translate(
                    "MissingTrayNotice", "GNOME 需要 AppIndicator 扩展：安装 %1，启用后重新登录。")
                    .arg(GnomeExtensionPackage);
    }
    return text;
}

QString MissingTrayNotice::logText(const QString &currentDesktop)
{
    QString text =
        QStringLiteral("this desktop has no system tray (no org.kde.StatusNotifierWatcher "
                       "on the session bus, no XEmbed tray): the status item is a "
                       "window of its own");
    if (isGnomeShell(currentDesktop)) {
        text += QStringLiteral("; GNOME Shell shows tray items with the AppIndicator extension "
                               "(Debian package %1)")
                    .arg(GnomeExtensionPackage);
    }
    return text;
}
