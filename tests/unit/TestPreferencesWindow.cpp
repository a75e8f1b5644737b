#include "alerts/AlertCheck.h"
#include "popover/PopoverContent.h"
#include "preferences/PreferencesPane.h"
#include "preferences/PreferencesWindow.h"
#include "presentation/MarketTableModel.h"
#include "refresh/MarketFeed.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "statusbar/TrayPresenter.h"
#include "support/FakeStatusItemHost.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <memory>

namespace {

// A pane whose size and loading we can see.
class FakePane : public PreferencesPane
{
public:
    FakePane(const QString &identifier, QSize hint, const QIcon &icon = {})
        : m_identifier(identifier)
        , m_hint(hint)
        , m_icon(icon)
    {}

    QString identifier() const override { return m_identifier; }
    QIcon toolbarItemImage() const override { return m_icon; }
    QString toolbarItemLabel() const override { return m_identifier; }
    QSize sizeHint() const override { return m_hint; }

    int loads = 0;

protected:
    void loadFromSettings() override { ++loads; }

private:
    QString m_identifier;
    QSize m_hint;
    QIcon m_icon;
};

QIcon iconOfSize(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::darkBlue);
    return QIcon(pixmap);
}

QToolBar *toolBarOf(const PreferencesWindow &controller)
{
    return controller.window()->findChild<QToolBar *>();
}

// What main() builds and the window is handed: the settings, their notifier
// and the alert check. Made again for every test function.
struct Program
{
    SettingsStore store{SettingsStore::standardFilePath()};
    SettingsNotifier notifier;
    AlertCheck alerts{store, {}};
};
std::unique_ptr<Program> program;

std::unique_ptr<PreferencesWindow> createDefault()
{
    return PreferencesWindow::createDefault(program->store, program->notifier, program->alerts);
}

// What the tray does when the preferences are asked for.
void setting(std::unique_ptr<PreferencesWindow> &preferenceWC)
{
    if (!preferenceWC) {
        preferenceWC = createDefault();
    }
    preferenceWC->showWindow();
}

int visiblePreferenceWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == "设置") {
            ++count;
        }
    }
    return count;
}

} // namespace

class TestPreferencesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanupTestCase() { program.reset(); }
    void defaultWindow();
    void toolbarIsExclusive_data();
    void toolbarIsExclusive();
    void panesLoadOnceWhenChosen();
    void toolbarIconsShareOneSize_data();
    void toolbarIconsShareOneSize();
    void windowFitsTheShownPane_data();
    void windowFitsTheShownPane();
    void windowKeepsThePanesSize_data();
    void windowKeepsThePanesSize();
    void settingTwiceShowsOneWindow();
    void reopenedWindowKeepsThePanesState();
    void popoverSettingsButtonAndCurrency();
};

void TestPreferencesWindow::init()
{
    program.reset();
    program = std::make_unique<Program>();
    SettingsStore &settings = program->store;
    for (const QString &key : {SettingsKeys::DefaultCurrency, SettingsKeys::Markets,
                               SettingsKeys::StatusMarket, SettingsKeys::UserInterval}) {
        settings.removeValue(key);
    }
    QVERIFY(settings.synchronize());
}

void TestPreferencesWindow::defaultWindow()
{
    const auto controller = createDefault();
    QWidget *window = controller->window();
    QCOMPARE(window->windowTitle(), "设置");
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!window->isVisible());

    const QList<QAction *> actions = toolBarOf(*controller)->actions();
    QCOMPARE(actions.size(), 3);
    const QStringList labels{"通用", "提醒", "关于"};
    const QStringList identifiers{"GeneralPreferences", "NotifyPreferences", "AboutPreferences"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(actions.at(i)->text(), labels.at(i));
        QCOMPARE(actions.at(i)->objectName(), identifiers.at(i));
        QCOMPARE(controller->panes().at(i)->identifier(), identifiers.at(i));
        QVERIFY(actions.at(i)->isCheckable());
        QVERIFY(!actions.at(i)->icon().isNull());
        QVERIFY(actions.at(i)->actionGroup());
        QVERIFY(actions.at(i)->actionGroup()->isExclusive());
    }
    // The first pane is shown and loaded; the others wait until chosen.
    QVERIFY(actions.at(0)->isChecked());
    QCOMPARE(controller->currentPane(), controller->panes().at(0));
    QVERIFY(controller->panes().at(0)->isLoaded());
    QVERIFY(!controller->panes().at(2)->isLoaded());
}

void TestPreferencesWindow::toolbarIsExclusive_data()
{
    QTest::addColumn<QList<int>>("triggered");
    QTest::addColumn<int>("shown");

    QTest::newRow("about") << QList<int>{2} << 2;
    QTest::newRow("notify") << QList<int>{1} << 1;
    QTest::newRow("about then general") << QList<int>{2, 0} << 0;
    QTest::newRow("same item twice") << QList<int>{1, 1} << 1;
}

void TestPreferencesWindow::toolbarIsExclusive()
{
    QFETCH(QList<int>, triggered);
    QFETCH(int, shown);
    const auto controller = createDefault();
    controller->showWindow();
    const QList<QAction *> actions = toolBarOf(*controller)->actions();
    for (int index : triggered) {
        actions.at(index)->trigger();
    }
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions.at(i)->isChecked(), i == shown);
    }
    QCOMPARE(controller->currentPane(), controller->panes().at(shown));
    QVERIFY(controller->currentPane()->isLoaded());
    QVERIFY(controller->currentPane()->isVisible());
    // The window fits the real pane it shows, whatever the others need.
    QCOMPARE(controller->window()->size(), controller->window()->sizeHint());
    QCOMPARE(controller->window()->findChild<QStackedWidget *>()->size(),
             controller->currentPane()->sizeHint().expandedTo(
                 controller->currentPane()->minimumSizeHint().expandedTo(
                     controller->currentPane()->minimumSize())));
}

void TestPreferencesWindow::panesLoadOnceWhenChosen()
{
    auto *first = new FakePane("first", {300, 200});
    auto *second = new FakePane("second", {300, 200});
    PreferencesWindow controller({first, second}, "设置");
    QCOMPARE(first->loads, 1);
    QCOMPARE(second->loads, 0);
    const QList<QAction *> actions = toolBarOf(controller)->actions();
    actions.at(1)->trigger();
    actions.at(0)->trigger();
    actions.at(1)->trigger();
    QCOMPARE(first->loads, 1);
    QCOMPARE(second->loads, 1);
    controller.selectPane(7);
    QCOMPARE(controller.currentPane(), second);
}

void TestPreferencesWindow::toolbarIconsShareOneSize_data()
{
    QTest::addColumn<bool>("defaultPanes");

    QTest::newRow("small, exact and large icons") << false;
    QTest::newRow("the three panes") << true;
}

// A smaller icon would lift its label above the others' labels.
void TestPreferencesWindow::toolbarIconsShareOneSize()
{
    QFETCH(bool, defaultPanes);
    std::unique_ptr<PreferencesWindow> controller;
    if (defaultPanes) {
        controller = createDefault();
    } else {
        const QSize hint(200, 100);
        controller = std::make_unique<PreferencesWindow>(
            QList<PreferencesPane *>{new FakePane("small", hint, iconOfSize(16)),
                                     new FakePane("exact", hint, iconOfSize(24)),
                                     new FakePane("large", hint, iconOfSize(64)),
                                     new FakePane("none", hint)},
            "设置");
    }
    QToolBar *toolBar = toolBarOf(*controller);
    const QSize size = toolBar->iconSize();
    for (QAction *action : toolBar->actions()) {
        if (action->objectName() == "none") {
            QVERIFY(action->icon().isNull());
            continue;
        }
        QCOMPARE(action->icon().actualSize(size), size);
        QCOMPARE(action->icon().pixmap(size).size(), size);
    }
}

void TestPreferencesWindow::windowFitsTheShownPane_data()
{
    QTest::addColumn<QSize>("hiddenMinimum");

    QTest::newRow("panes with size hints only") << QSize();
    // A hidden pane's own minimum size must not hold the window open either.
    QTest::newRow("a hidden pane with a minimum size") << QSize(500, 300);
}

void TestPreferencesWindow::windowFitsTheShownPane()
{
    QFETCH(QSize, hiddenMinimum);
    auto *big = new FakePane("big", {420, 380});
    auto *small = new FakePane("small", {260, 120});
    auto *fixed = new FakePane("fixed", {-1, -1});
    if (hiddenMinimum.isValid()) {
        fixed->setMinimumSize(hiddenMinimum);
    }
    PreferencesWindow controller({big, small, fixed}, "设置");
    controller.showWindow();
    auto *stack = controller.window()->findChild<QStackedWidget *>();
    QVERIFY(stack);
    const QList<QAction *> actions = toolBarOf(controller)->actions();

    QCOMPARE(stack->size(), QSize(420, 380));
    const QSize bigWindow = controller.window()->size();

    actions.at(1)->trigger();
    QCOMPARE(stack->size(), QSize(260, 120));
    QVERIFY(controller.window()->height() < bigWindow.height());
    QVERIFY(controller.window()->width() < bigWindow.width());

    if (hiddenMinimum.isValid()) {
        actions.at(2)->trigger();
        QCOMPARE(stack->size(), hiddenMinimum);
        actions.at(1)->trigger();
        QCOMPARE(stack->size(), QSize(260, 120));
    }

    actions.at(0)->trigger();
    QCOMPARE(controller.window()->size(), bigWindow);
}

void TestPreferencesWindow::windowKeepsThePanesSize_data()
{
    QTest::addColumn<int>("pane");

    QTest::newRow("general") << 0;
    QTest::newRow("notify") << 1;
    QTest::newRow("about") << 2;
}

// A pane laid out for one size must not sit in a corner of a larger window.
void TestPreferencesWindow::windowKeepsThePanesSize()
{
    QFETCH(int, pane);
    const auto controller = createDefault();
    controller->showWindow();
    QWidget *window = controller->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Through a larger pane first: the window must still shrink to this one.
    controller->selectPane(0);
    controller->selectPane(pane);
    const QSize fitted = window->size();
    QCOMPARE(fitted, window->sizeHint());
    QCOMPARE(window->minimumSize(), fitted);
    QCOMPARE(window->maximumSize(), fitted);

    window->resize(fitted + QSize(200, 150));
    QCOMPARE(window->size(), fitted);
    window->resize(fitted - QSize(100, 100));
    QCOMPARE(window->size(), fitted);
    QCOMPARE(controller->currentPane()->size(), window->findChild<QStackedWidget *>()->size());
}

void TestPreferencesWindow::settingTwiceShowsOneWindow()
{
    std::unique_ptr<PreferencesWindow> preferenceWC;
    setting(preferenceWC);
    QWidget *window = preferenceWC->window();
    const QList<PreferencesPane *> panes = preferenceWC->panes();
    QVERIFY(window->isVisible());

    setting(preferenceWC);
    QCOMPARE(preferenceWC->window(), window);
    QCOMPARE(preferenceWC->panes(), panes);
    QCOMPARE(visiblePreferenceWindows(), 1);

    // Closing only hides; the next command shows the same window.
    window->close();
    QVERIFY(!window->isVisible());
    QCOMPARE(visiblePreferenceWindows(), 0);
    setting(preferenceWC);
    QCOMPARE(preferenceWC->window(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(visiblePreferenceWindows(), 1);
}

void TestPreferencesWindow::reopenedWindowKeepsThePanesState()
{
    std::unique_ptr<PreferencesWindow> preferenceWC;
    setting(preferenceWC);
    auto *okcoin = preferenceWC->window()->findChild<QCheckBox *>("okcoinBtn");
    QVERIFY(okcoin);
    QVERIFY(!okcoin->isChecked());
    okcoin->click();
    preferenceWC->window()->close();

    // Settings changed behind the pane's back are not read in again.
    program->store.removeValue(SettingsKeys::Markets);
    setting(preferenceWC);
    QVERIFY(okcoin->isChecked());
    QVERIFY(preferenceWC->window()->findChild<QCheckBox *>("btcBtn")->isChecked());
}

// The way a user gets here: the popover's settings button, pressed twice,
// then a currency switch that the popover's table follows at once.
void TestPreferencesWindow::popoverSettingsButtonAndCurrency()
{
    program->store.setValue(SettingsKeys::DefaultCurrency, "CNY");
    MarketFeed feed(program->store, {}, {});
    TrayPresenter tray(feed, program->notifier,
                       [] { return StatusItemPlacement(std::make_unique<FakeStatusItemHost>()); });
    tray.start();
    PopoverContent &trend = *tray.popoverContent();
    QCOMPARE(trend.model()->currency(), DisplayCurrency::Cny);
    trend.settingButton()->click();
    PreferencesWindow *controller = tray.preferences();
    QVERIFY(controller);
    trend.settingButton()->click();
    QCOMPARE(tray.preferences(), controller);
    QCOMPARE(visiblePreferenceWindows(), 1);

    auto *currency = controller->window()->findChild<QComboBox *>("currencySwitch");
    QVERIFY(currency);
    const int usd = currency->findText("USD");
    currency->setCurrentIndex(usd);
    Q_EMIT currency->activated(usd);
    QCOMPARE(trend.model()->currency(), DisplayCurrency::Usd);
    controller->window()->close();
}

QTEST_MAIN(TestPreferencesWindow)
#include "TestPreferencesWindow.moc"
