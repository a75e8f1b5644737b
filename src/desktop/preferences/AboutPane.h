#pragma once

#include "preferences/PreferencesPane.h"

#include <QUrl>
#include <memory>

namespace Ui {
class AboutPane;
}

// The About pane: the version, and a way to the feedback page.
class AboutPane : public PreferencesPane
{
    Q_OBJECT

public:
    explicit AboutPane(QWidget *parent = nullptr);
    ~AboutPane() override;

    QString identifier() const override { return QStringLiteral("AboutPreferences"); }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override { return tr("关于"); }

    // "Version <version> (<build>)".
    static QString versionText();
    static QUrl feedbackUrl();

    // Opens the feedback page in the default browser, on every press.
    void feedback();

protected:
    void loadFromSettings() override;

private:
    std::unique_ptr<Ui::AboutPane> ui;
};
