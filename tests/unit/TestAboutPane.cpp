#include "TarvexConfig.h"
#include "preferences/AboutPane.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Stands in for the browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class TestAboutPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paneOperations();
    void versionLabel();
    void feedbackOpensThePageOnEveryPress();
};

void TestAboutPane::paneOperations()
{
    AboutPane pane;
    QCOMPARE(pane.identifier(), "AboutPreferences");
    QCOMPARE(pane.toolbarItemLabel(), "关于");
    QVERIFY(!pane.toolbarItemImage().isNull());
}

void TestAboutPane::versionLabel()
{
    AboutPane pane;
    pane.ensureLoaded();
    auto *label = pane.findChild<QLabel *>("versionLabel");
    QVERIFY(label);
    const QString expected = QString("Version %1 (%2)").arg(TARVEX_VERSION, TARVEX_BUILD_NUMBER);
    QCOMPARE(label->text(), expected);
    QVERIFY(label->text().startsWith("Version " TARVEX_VERSION " ("));
    QVERIFY(label->text().endsWith("(" TARVEX_BUILD_NUMBER ")"));
}

void TestAboutPane::feedbackOpensThePageOnEveryPress()
{
    const QUrl page = AboutPane::feedbackUrl();
    QVERIFY(page.isValid());
    QCOMPARE(page, QUrl(TARVEX_FEEDBACK_URL));

    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(page.scheme(), &recorder, "open");
    AboutPane pane;
    pane.ensureLoaded();
    auto *button = pane.findChild<QPushButton *>("feedbackButton");
    QVERIFY(button);
    button->click();
    button->click();
    QDesktopServices::unsetUrlHandler(page.scheme());

    QCOMPARE(recorder.opened, (QList<QUrl>{page, page}));
}

QTEST_MAIN(TestAboutPane)
#include "TestAboutPane.moc"
