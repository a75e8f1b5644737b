#include "preferences/AboutPane.h"

#include "TarvexConfig.h"
#include "ui_AboutPane.h"

#include <QDesktopServices>
#include <QStyle>

AboutUsViewController::AboutUsViewController(QWidget *parent)
    : PreferencesPane(parent)
    , ui(std::make_unique<Ui::AboutUsViewController>())
{
    ui->setupUi(this);
    connect(ui->feedbackButton, &QPushButton::clicked, this, [this] { feedback(); });
}

AboutUsViewController::~AboutUsViewController() = default;

QIcon AboutUsViewController::toolbarItemImage() const
{
    return QIcon::fromTheme(QStringLiteral("help-about"),
                            style()->standardIcon(QStyle::SP_MessageBoxInformation));
}

QString AboutUsViewController::versionText()
{
    return QStringLiteral("Version %1 (%2)")
        .arg(QStringLiteral(TARVEX_VERSION), QStringLiteral(TARVEX_BUILD_NUMBER));
}

QUrl AboutUsViewController::feedbackUrl()
{
    return QUrl(QStringLiteral(TARVEX_FEEDBACK_URL));
}

void AboutUsViewController::awakeFromNib()
{
    ui->versionLabel->setText(versionText());
}

void AboutUsViewController::feedback()
{
    QDesktopServices::openUrl(feedbackUrl());
}
