#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "preferences/AlertListView.h"
#include "preferences/AlertRowEditor.h"
#include "preferences/AlertsPane.h"
#include "preferences/PreferencesWindow.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "widgets/OverlayScrollView.h"
#include "widgets/OverlayScroller.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

namespace {

// What main() builds and the pane is handed: the settings, their notifier
// and the alert check. Made again for every test function.
struct Program
{
    SettingsStore store{SettingsStore::standardFilePath()};
    SettingsNotifier notifier;
    AlertCheck alerts{store, {}};
};
std::unique_ptr<Program> program;

bool nothingStored()
{
    return !program->store.value(SettingsKeys::Notifier).isValid();
}

QStringList storedIdentifiers()
{
    QStringList ids;
    for (const AlertRule &rule : AlertRuleStore(program->store).rules()) {
        ids << rule.identifier;
    }
    return ids;
}

void storeRules(int count)
{
    AlertRuleStore store(program->store);
    for (int i = 0; i < count; ++i) {
        store.save(QStringLiteral("rule-%1").arg(i), "火币", "小于", "USD", QString::number(i));
    }
}

QList<QPoint> rowOrigins(const AlertsPane &pane)
{
    QList<QPoint> origins;
    for (const AlertRowEditor *row : pane.rows()) {
        origins << row->pos();
    }
    return origins;
}

QList<QPoint> slots(int count)
{
    QList<QPoint> origins;
    for (int i = 0; i < count; ++i) {
        origins << QPoint(10, 30 * i);
    }
    return origins;
}

void deleteRow(AlertsPane &pane, int index)
{
    QPointer<AlertRowEditor> row = pane.rows().at(index);
    row->deleteButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(row.isNull());
}

} // namespace

class TestAlertsPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanupTestCase() { program.reset(); }

    void paneOperations();
    void emptyStoreBuildsNothing();
    void builtOnceFromStoredRules();
    void longStoredListGrowsOnce();
    void firingWhileShownThenRearming();
    void addingRowsGrows_data();
    void addingRowsGrows();
    void addedRowStoresNothing();
    void removingMiddleRowClosesGap();
    void removingAnyOfSeven_data();
    void removingAnyOfSeven();
    void removingOnlyRowThenAdding();
    void scrollerShowsWhileListOverflows();
    void secondPaneOfWindow();
    void soundBox_data();
    void soundBox();
};

void TestAlertsPane::init()
{
    program.reset();
    program = std::make_unique<Program>();
    program->store.removeValue(SettingsKeys::Notifier);
    program->store.removeValue(SettingsKeys::AlertSound);
    program->store.synchronize();
}

void TestAlertsPane::paneOperations()
{
    AlertsPane pane(program->store, program->notifier, program->alerts);
    QCOMPARE(pane.identifier(), "NotifyPreferences");
    QCOMPARE(pane.toolbarItemLabel(), "提醒");
    QVERIFY(!pane.toolbarItemImage().isNull());
    QVERIFY(!pane.isLoaded());
    // The add button shows the theme's "add" icon, or its text alone: no
    // stand-in that means something else (a new folder).
    const QIcon addIcon = pane.addButton()->icon();
    QVERIFY2(addIcon.isNull() || addIcon.name() == "list-add", qPrintable(addIcon.name()));
    QCOMPARE(pane.addButton()->text(), "添加");
}

void TestAlertsPane::emptyStoreBuildsNothing()
{
    AlertsPane pane(program->store, program->notifier, program->alerts);
    const QSize containerSize = pane.listView()->size();
    pane.ensureLoaded();

    QVERIFY(pane.rows().isEmpty());
    QCOMPARE(pane.originX(), 0.0);
    QCOMPARE(pane.originY(), 0.0);
    QCOMPARE(pane.listView()->size(), containerSize);
    QCOMPARE(pane.scrollView()->widget(), pane.listView());
    QVERIFY(qobject_cast<OverlayScroller *>(pane.scrollView()->verticalScrollBar()));
}

void TestAlertsPane::builtOnceFromStoredRules()
{
    storeRules(3);
    AlertRuleStore(program->store).markFired({"rule-1"});
    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.ensureLoaded();
    pane.ensureLoaded();

    QStringList shown;
    for (const AlertRowEditor *row : pane.rows()) {
        shown << row->identifier();
        QCOMPARE(row->parentWidget(), pane.listView());
        QCOMPARE(row->refreshButton()->isHidden(), row->identifier() != "rule-1");
        QCOMPARE(row->currencyButton()->currentText(), "USD");
    }
    QCOMPARE(shown, storedIdentifiers());
    QCOMPARE(rowOrigins(pane), slots(3));
    QCOMPARE(pane.originX(), 10.0);
    QCOMPARE(pane.originY(), 90.0);
}

void TestAlertsPane::longStoredListGrowsOnce()
{
    AlertsPane pane(program->store, program->notifier, program->alerts);
    const int viewHeight = pane.scrollView()->height();
    const int rows = viewHeight / 30 + 1;
    storeRules(rows);
    pane.ensureLoaded();
    QCOMPARE(rowOrigins(pane), slots(rows));
    QCOMPARE(pane.listView()->height(), 30 * rows + 30);
}

void TestAlertsPane::firingWhileShownThenRearming()
{
    storeRules(3);
    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.ensureLoaded();
    pane.show();
    AlertRowEditor *row = pane.rows().at(1);
    QVERIFY(!row->refreshButton()->isVisible());

    // Huobi at $0.50: "less than 1" and "less than 2" hold, "less than 0" not.
    MarketQuote huobi;
    huobi.setLastPrice(Price::priceWithUsd(TickerValue(0.5), TickerValue(3.0)));
    program->alerts.check({{"huobi", huobi}});
    QVERIFY(!pane.rows().at(0)->refreshButton()->isVisible());
    QVERIFY(row->refreshButton()->isVisible());
    QVERIFY(pane.rows().at(2)->refreshButton()->isVisible());

    QTest::mouseClick(row->refreshButton(), Qt::LeftButton);
    QVERIFY(!row->refreshButton()->isVisible());
    QList<bool> fired;
    for (const AlertRule &rule : AlertRuleStore(program->store).rules()) {
        fired << rule.invalid;
    }
    QCOMPARE(fired, (QList<bool>{false, false, true}));
}

void TestAlertsPane::addingRowsGrows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("containerHeight");

    QTest::newRow("three fit") << 3 << -1;
    QTest::newRow("fourth grows") << 4 << 150;
    QTest::newRow("fifth grows again") << 5 << 180;
}

void TestAlertsPane::addingRowsGrows()
{
    QFETCH(int, rows);
    QFETCH(int, containerHeight);

    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.scrollView()->resize(pane.scrollView()->width(), 100);
    const int fileHeight = pane.listView()->height();
    pane.ensureLoaded();
    for (int i = 0; i < rows; ++i) {
        pane.addButton()->click();
    }
    QCOMPARE(rowOrigins(pane), slots(rows));
    QCOMPARE(pane.originY(), 30.0 * rows);
    QCOMPARE(pane.listView()->height(), containerHeight < 0 ? fileHeight : containerHeight);
}

void TestAlertsPane::addedRowStoresNothing()
{
    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.ensureLoaded();
    pane.addButton()->click();
    QCOMPARE(pane.rows().size(), 1);
    AlertRowEditor *row = pane.rows().first();
    QCOMPARE(row->pos(), QPoint(10, 0));
    QVERIFY(row->amountField()->text().isEmpty());
    QVERIFY(nothingStored());

    // Its first edit stores it.
    QTest::keyClicks(row->amountField(), "150");
    QCOMPARE(storedIdentifiers(), QStringList{row->identifier()});
}

void TestAlertsPane::removingMiddleRowClosesGap()
{
    storeRules(3);
    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.scrollView()->resize(pane.scrollView()->width(), 100);
    pane.ensureLoaded();
    AlertRowEditor *first = pane.rows().at(0);
    const QString gone = pane.rows().at(1)->identifier();
    AlertRowEditor *third = pane.rows().at(2);

    deleteRow(pane, 1);
    QCOMPARE(pane.rows(), (QList<AlertRowEditor *>{first, third}));
    QCOMPARE(rowOrigins(pane), slots(2));
    QCOMPARE(pane.originY(), 60.0);
    QCOMPARE(pane.listView()->height(), 90);
    QVERIFY(!storedIdentifiers().contains(gone));
    QCOMPARE(storedIdentifiers().size(), 2);
}

void TestAlertsPane::removingAnyOfSeven_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < 7; ++i) {
        QTest::addRow("row %d", i) << i;
    }
}

void TestAlertsPane::removingAnyOfSeven()
{
    QFETCH(int, index);

    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.scrollView()->resize(pane.scrollView()->width(), 100);
    pane.ensureLoaded();
    for (int i = 0; i < 7; ++i) {
        pane.addButton()->click();
    }
    QCOMPARE(pane.listView()->height(), 240);

    deleteRow(pane, index);
    QCOMPARE(rowOrigins(pane), slots(6));
    QCOMPARE(pane.originY(), 180.0);
    QCOMPARE(pane.listView()->height(), 180);
    QVERIFY(nothingStored());
}

void TestAlertsPane::removingOnlyRowThenAdding()
{
    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.ensureLoaded();
    pane.addButton()->click();
    deleteRow(pane, 0);
    QVERIFY(pane.rows().isEmpty());
    QCOMPARE(pane.originY(), 0.0);
    QCOMPARE(pane.originX(), 10.0);
    QCOMPARE(pane.listView()->height(), pane.scrollView()->height() - 10);

    pane.addButton()->click();
    QCOMPARE(rowOrigins(pane), slots(1));
}

void TestAlertsPane::scrollerShowsWhileListOverflows()
{
    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.ensureLoaded();
    pane.show();
    QScrollBar *scroller = pane.scrollView()->verticalScrollBar();
    const int fitting = pane.scrollView()->height() / 30;
    for (int i = 0; i < fitting; ++i) {
        pane.addButton()->click();
    }
    QVERIFY(!scroller->isVisible());
    pane.addButton()->click();
    QVERIFY(scroller->isVisible());
    QCOMPARE(scroller->geometry(),
             QRect(pane.scrollView()->width() - 15, 0, 15, pane.scrollView()->height()));
    deleteRow(pane, 0);
    QVERIFY(!scroller->isVisible());
}

void TestAlertsPane::secondPaneOfWindow()
{
    storeRules(2);
    const auto controller =
        PreferencesWindow::createDefault(program->store, program->notifier, program->alerts);
    const auto toolBars = controller->window()->findChildren<QToolBar *>();
    QCOMPARE(toolBars.size(), 1);
    const QList<QAction *> actions = toolBars.first()->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(1)->objectName(), "NotifyPreferences");
    QCOMPARE(actions.at(1)->text(), "提醒");

    auto *pane = qobject_cast<AlertsPane *>(controller->panes().at(1));
    QVERIFY(pane);
    QVERIFY(!pane->isLoaded());
    actions.at(1)->trigger();
    QCOMPARE(controller->currentPane(), pane);
    QVERIFY(pane->isLoaded());
    QCOMPARE(pane->rows().size(), 2);

    controller->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(controller->window()));
    QVERIFY(pane->isVisible());
    QVERIFY(pane->rows().first()->isVisible());
    // The whole pane fits in the window.
    QVERIFY(controller->window()->height() >= pane->height());
    QVERIFY(controller->window()->width() >= pane->width());
}

void TestAlertsPane::soundBox_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<bool>("shown");
    QTest::newRow("nothing stored: off") << QVariant() << false;
    QTest::newRow("on") << QVariant(true) << true;
    QTest::newRow("off") << QVariant(false) << false;
    QTest::newRow("not a bool: off") << QVariant("yes") << false;
}

void TestAlertsPane::soundBox()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, shown);
    program->store.setValue(SettingsKeys::AlertSound, stored);
    QVERIFY(program->store.synchronize());
    AlertsPane pane(program->store, program->notifier, program->alerts);
    pane.ensureLoaded();
    QCheckBox *box = pane.soundButton();
    QCOMPARE(box->text(), "提醒声音");
    QCOMPARE(box->isChecked(), shown);

    const auto onDisk = [] {
        QFile file(SettingsStore::standardFilePath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll())
                                                    .object()
                                                    .value(SettingsKeys::AlertSound)
                                              : QJsonValue(QJsonValue::Undefined);
    };
    box->click();
    QCOMPARE(onDisk(), QJsonValue(!shown));
    box->click();
    QCOMPARE(onDisk(), QJsonValue(shown));
}

QTEST_MAIN(TestAlertsPane)
#include "TestAlertsPane.moc"
