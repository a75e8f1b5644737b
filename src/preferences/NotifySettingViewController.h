#pragma once

#include "preferences/PreferencesPane.h"

// The alerts pane: one row editor per stored alert rule.
class NotifySettingViewController : public PreferencesPane
{
    Q_OBJECT

public:
    explicit NotifySettingViewController(QWidget *parent = nullptr);

    QString identifier() const override { return QStringLiteral("NotifyPreferences"); }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override { return tr("提醒"); }

protected:
    void awakeFromNib() override {}
};
