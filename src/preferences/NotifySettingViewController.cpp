#include "preferences/NotifySettingViewController.h"

#include <QStyle>

// Placeholder until the alerts pane lands.
NotifySettingViewController::NotifySettingViewController(QWidget *parent)
    : PreferencesPane(parent)
{}

QIcon NotifySettingViewController::toolbarItemImage() const
{
    return QIcon::fromTheme(QStringLiteral("preferences-system"),
                            style()->standardIcon(QStyle::SP_FileDialogDetailedView));
}
