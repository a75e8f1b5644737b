#pragma once

#include "preferences/PreferencesPane.h"

#include <QUrl>
#include <memory>

namespace Ui {
class AboutUsViewController;
}

// The About pane: the version, and a way to the feedback page.
class AboutUsViewController : public PreferencesPane
{
    Q_OBJECT

public:
    explicit AboutUsViewController(QWidget *parent = nullptr);
    ~AboutUsViewController() override;

    QString identifier() const override { return QStringLiteral("AboutPreferences"); }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override { return tr("关于"); }

    // "Version <version> (<build>)".
    static QString versionText();
    static QUrl feedbackUrl();

    // Opens the feedback page in the default browser, on every press.
    void feedback();

protected:
    void awakeFromNib() override;

private:
    std::unique_ptr<Ui::AboutUsViewController> ui;
};
