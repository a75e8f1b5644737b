#include "alerts/AlertCheck.h"
#include "events/NotificationCenter.h"
#include "language/Translations.h"
#include "popover/TVXTrendViewController.h"
#include "preferences/GeneralSettingViewController.h"
#include "preferences/NotifyViewController.h"
#include "preferences/PreferencesPane.h"
#include "preferences/PreferencesWindowController.h"
#include "refresh/TickerRefresh.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "statusbar/PopoverWindow.h"
#include "widgets/AccessibleComboBox.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

namespace {

QString accessible(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(text) : QString();
}

// From the widget that has the focus in `window`, presses Tab until the
// focus comes round again; the widgets it visited.
QList<QWidget *> tabRound(QWidget *window)
{
    QList<QWidget *> visited;
    QWidget *focus = QApplication::focusWidget();
    while (window->isAncestorOf(focus) && !visited.contains(focus) && visited.size() < 200) {
        visited.append(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
    }
    return visited;
}

} // namespace

class TestKeyboardAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AccessibleComboBox::installFactory(); }

    void init()
    {
        QFile::remove(m_dir.filePath("settings.json"));
        m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
        DefaultSettings::registerDefaults(*m_store);
        m_center = std::make_unique<NotificationCenter>();
    }

    void cleanup()
    {
        Translations::install(QLocale::c());
        m_store.reset();
    }

    void tabReachesEveryControlOfTheWindow();
    void shortcutsSwitchPanes();
    void escapeClosesTheWindow();
    void tabReachesThePopoverButtons();
    void addedMarketsByKeyboard();
    void accessibleNames_data();
    void accessibleNames();

private:
    std::unique_ptr<PreferencesWindowController> showPreferences()
    {
        auto controller = PreferencesWindowController::createDefault(*m_store, *m_center);
        controller->showWindow();
        if (!QTest::qWaitForWindowActive(controller->window())) {
            return nullptr;
        }
        return controller;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<NotificationCenter> m_center;
};

void TestKeyboardAccess::tabReachesEveryControlOfTheWindow()
{
    auto controller = showPreferences();
    QVERIFY(controller);
    // An activated window gives the first control in its chain the focus.
    QTRY_VERIFY(controller->window()->isAncestorOf(QApplication::focusWidget()));
    const QList<QWidget *> visited = tabRound(controller->window());

    // The three pane switches take focus, and Space on one switches.
    const QToolBar *toolBar = controller->window()->findChild<QToolBar *>();
    QVERIFY(toolBar);
    const QList<QAction *> actions = toolBar->actions();
    QCOMPARE(actions.size(), 3);
    for (QAction *action : actions) {
        QVERIFY2(visited.contains(toolBar->widgetForAction(action)),
                 qPrintable(action->objectName()));
    }
    // Every visible control of the General pane is on the way.
    QWidget *general = controller->panes().at(0);
    for (QWidget *control : general->findChildren<QWidget *>()) {
        const bool isControl = qobject_cast<QComboBox *>(control) ||
                               qobject_cast<QCheckBox *>(control) ||
                               qobject_cast<QPushButton *>(control);
        if (isControl && control->isVisible()) {
            QVERIFY2(visited.contains(control), qPrintable(control->objectName()));
        }
    }

    QWidget *alertsSwitch = toolBar->widgetForAction(actions.at(1));
    alertsSwitch->setFocus();
    QTest::keyClick(alertsSwitch, Qt::Key_Space);
    QCOMPARE(controller->currentPane(), controller->panes().at(1));
}

void TestKeyboardAccess::shortcutsSwitchPanes()
{
    auto controller = showPreferences();
    QVERIFY(controller);
    QWidget *window = controller->window();
    for (int i : {2, 0, 1}) {
        QTest::keyClick(window, Qt::Key(Qt::Key_1 + i), Qt::ControlModifier);
        QCOMPARE(controller->currentPane(), controller->panes().at(i));
    }
    // No fourth pane: nothing changes.
    QTest::keyClick(window, Qt::Key_4, Qt::ControlModifier);
    QCOMPARE(controller->currentPane(), controller->panes().at(1));
}

void TestKeyboardAccess::escapeClosesTheWindow()
{
    auto controller = showPreferences();
    QVERIFY(controller);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                : controller->window(),
                    Qt::Key_Escape);
    QVERIFY(!controller->window()->isVisible());
    // Closed, not gone: the settings command shows it again.
    controller->showWindow();
    QVERIFY(controller->window()->isVisible());
}

void TestKeyboardAccess::tabReachesThePopoverButtons()
{
    TickerRefresh refresh(*m_store, *m_center, TickerRefresh::Fetcher(), AlertCheck::Deliver());
    TVXTrendViewController content(refresh);
    PopoverWindow popover(&content);
    popover.setAnimates(false);
    popover.showRelativeTo(QRect(100, 0, 20, 20));
    QVERIFY(QTest::qWaitForWindowActive(&popover));
    QTRY_VERIFY(popover.isAncestorOf(QApplication::focusWidget()));
    const QList<QWidget *> visited = tabRound(&popover);
    for (QPushButton *button :
         {content.donationButton(), content.settingButton(), content.quitButton()}) {
        QVERIFY2(visited.contains(button), qPrintable(button->objectName()));
    }
    // A mouse click does not leave a focus frame on them.
    QCOMPARE(content.quitButton()->focusPolicy(), Qt::TabFocus);
}

// The added markets' section follows the last Litecoin box, row by row, and
// Space picks a market there as it does in the coin groups.
void TestKeyboardAccess::addedMarketsByKeyboard()
{
    auto controller = showPreferences();
    QVERIFY(controller);
    QWidget *general = controller->panes().at(0);
    auto *lastLitecoin = general->findChild<QCheckBox *>("bterLtcBtn");
    QVERIFY(lastLitecoin);
    lastLitecoin->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), lastLitecoin);
    QStringList order;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"krakenBtn", "coinbaseBtn", "binanceBtn", "krakenLtcBtn",
                                 "coinbaseLtcBtn", "binanceLtcBtn", "relaunchButton"}));

    // The default selection holds none of them; Space adds one after it.
    const QVariantMap before = m_store->value(SettingsKeys::DefaultAgents).toMap();
    QVERIFY(!before.value("ltc").toStringList().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(general->findChild<QCheckBox *>("binanceLtcBtn")->isChecked());
    const QVariantMap agents = m_store->value(SettingsKeys::DefaultAgents).toMap();
    QCOMPARE(agents.value("ltc").toStringList(),
             before.value("ltc").toStringList() + QStringList{"binance_ltc"});
    QCOMPARE(agents.value("btc"), before.value("btc"));
}

void TestKeyboardAccess::accessibleNames_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("general"); // currency, status-bar market, interval, added
    QTest::addColumn<QStringList>("row");     // market, condition, currency, price
    QTest::newRow("C") << QLocale::c()
                       << QStringList{"显示货币", "状态栏行情", "刷新间隔（秒）", "更多行情"}
                       << QStringList{"市场", "条件", "货币", "价格"};
    QTest::newRow("en_US") << QLocale(QStringLiteral("en_US"))
                           << QStringList{"Display currency", "Market in the status bar",
                                          "Refresh interval (seconds)", "More markets"}
                           << QStringList{"Market", "Condition", "Currency", "Price"};
}

// Fields are named by what they are for; a combo box's choice is its value.
void TestKeyboardAccess::accessibleNames()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, general);
    QFETCH(QStringList, row);
    Translations::install(locale);
    m_store->setValue(QStringLiteral("KTVXDefaultCurrency"), QStringLiteral("USD"));

    GeneralSettingViewController pane(*m_store, *m_center);
    pane.ensureLoaded();
    const auto *currency = pane.findChild<QComboBox *>("currencySwitch");
    const auto *agent = pane.findChild<QComboBox *>("statusBarAgent");
    const auto *interval = pane.findChild<QLineEdit *>("timerIntervalLabel");
    QVERIFY(currency && agent && interval);
    QCOMPARE(accessible(const_cast<QComboBox *>(currency), QAccessible::Name), general.at(0));
    QCOMPARE(accessible(const_cast<QComboBox *>(currency), QAccessible::Value), "USD");
    QCOMPARE(accessible(const_cast<QComboBox *>(agent), QAccessible::Name), general.at(1));
    QCOMPARE(accessible(const_cast<QLineEdit *>(interval), QAccessible::Name), general.at(2));
    QCOMPARE(QAccessible::queryAccessibleInterface(const_cast<QComboBox *>(currency))->role(),
             QAccessible::ComboBox);
    // The added markets' section is named, and each of its boxes by its market.
    auto *added = pane.findChild<QGroupBox *>("addedGroup");
    QVERIFY(added);
    QCOMPARE(accessible(added, QAccessible::Name), general.at(3));
    QCOMPARE(QAccessible::queryAccessibleInterface(added)->role(), QAccessible::Grouping);
    auto *kraken = pane.findChild<QCheckBox *>("krakenLtcBtn");
    QVERIFY(kraken);
    QCOMPARE(accessible(kraken, QAccessible::Name), "Kraken LTC");
    QCOMPARE(QAccessible::queryAccessibleInterface(kraken)->role(), QAccessible::CheckBox);

    NotifyViewController editor(*m_store, *m_center,
                                AlertRule{"id", "OkCoin LTC", "小于", "USD", "150", false});
    QCOMPARE(accessible(editor.agentButton(), QAccessible::Name), row.at(0));
    QCOMPARE(accessible(editor.agentButton(), QAccessible::Value), "OkCoin LTC");
    QCOMPARE(accessible(editor.conditionButton(), QAccessible::Name), row.at(1));
    QCOMPARE(accessible(editor.currencyButton(), QAccessible::Name), row.at(2));
    QCOMPARE(accessible(editor.currencyButton(), QAccessible::Value), "USD");
    QCOMPARE(accessible(editor.amountField(), QAccessible::Name), row.at(3));
    QCOMPARE(accessible(editor.amountField(), QAccessible::Value), "150");
}

QTEST_MAIN(TestKeyboardAccess)
#include "TestKeyboardAccess.moc"
