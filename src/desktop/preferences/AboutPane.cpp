#include "preferences/AboutPane.h"

#include "TarvexConfig.h"
#include "ui_AboutPane.h"

#include <QDesktopServices>
#include <QStyle>

AboutPane::AboutPane(QWidget *parent)
    : PreferencesPane(parent)
    , ui(std::make_unique<Ui::AboutPane>())
{
    ui->setupUi(this);
    connect(ui->feedbackButton, &QPushButton::clicked, this, [this] { feedback(); });
}

AboutPane::~AboutPane() = default;

QIcon AboutPane::toolbarItemImage() const
{
    return QIcon::fromTheme(QStringLiteral("help-about"),
                            style()->standardIcon(QStyle::SP_MessageBoxInformation));
}

QString AboutPane::versionText()
{
    return QStringLiteral("Version %1 (%2)")
        .arg(QStringLiteral(TARVEX_VERSION), QStringLiteral(TARVEX_BUILD_NUMBER));
}

QUrl AboutPane::feedbackUrl()
{
    return QUrl(QStringLiteral(TARVEX_FEEDBACK_URL));
}

void AboutPane::loadFromSettings()
{
    ui->versionLabel->setText(versionText());
}

void AboutPane::feedback()
{
    QDesktopServices::openUrl(feedbackUrl());
}
