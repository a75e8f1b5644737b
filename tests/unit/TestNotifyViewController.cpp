#include "alerts/AlertRuleStore.h"
#include "events/NotificationCenter.h"
#include "events/NotificationNames.h"
#include "market/TVXData.h"
#include "preferences/NotifyViewController.h"
#include "preferences/NotifyViewControllerDelegate.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <memory>

namespace {

class RecordingDelegate : public NotifyViewControllerDelegate
{
public:
    QList<NotifyViewController *> asked;
    void notifyViewControllerShouldRemove(NotifyViewController *controller) override
    {
        asked.append(controller);
    }
};

QList<AlertRule> stored()
{
    return AlertRuleStore().rules();
}

bool nothingStored()
{
    return !SettingsStore::standard().value(SettingsKeys::Notifier).isValid();
}

std::unique_ptr<NotifyViewController> rowFor(const AlertRule &rule)
{
    return std::make_unique<NotifyViewController>(rule.identifier, rule.agent, rule.condition,
                                                  rule.currency, rule.price, rule.invalid);
}

AlertRule storeRule(const QString &id, const QString &price, bool fired)
{
    AlertRuleStore store;
    store.save(id, "OkCoin LTC", "大于", "RMB", price);
    if (fired) {
        NotificationCenter quiet;
        store.markFired(id, quiet);
    }
    for (const AlertRule &rule : store.rules()) {
        if (rule.identifier == id) {
            return rule;
        }
    }
    return {};
}

QComboBox *popup(NotifyViewController &row, const QString &which)
{
    if (which == "market") {
        return row.agentButton();
    }
    return which == "condition" ? row.conditionButton() : row.currencyButton();
}

// The stored field that the pop-up `which` writes.
QString storedField(const AlertRule &rule, const QString &which)
{
    if (which == "market") {
        return rule.agent;
    }
    return which == "condition" ? rule.condition : rule.currency;
}

} // namespace

class TestNotifyViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void blankRowShowsDefaults();
    void seedsFromStoredTexts_data();
    void seedsFromStoredTexts();
    void typing120StoresThreeTimes();
    void popupWithEmptyAmountWaitsForAmount_data();
    void popupWithEmptyAmountWaitsForAmount();
    void popupWithAmountSaves_data();
    void popupWithAmountSaves();
    void addedMarketStoredByName();
    void clearingStoresEmptyPrice();
    void everySaveRearms_data();
    void everySaveRearms();
    void firedNotification_data();
    void firedNotification();
    void wheelLeavesPopupsAlone();
    void deletingBlankRowStoresNothing();
    void deletingStoredRowRemovesOnlyIt();
    void destroyedRowStopsObserving();
};

void TestNotifyViewController::init()
{
    SettingsStore::standard().removeValue(SettingsKeys::Notifier);
    SettingsStore::standard().synchronize();
}

void TestNotifyViewController::blankRowShowsDefaults()
{
    NotifyViewController row;
    NotifyViewController other;
    QVERIFY(!row.identifier().isEmpty());
    QVERIFY(row.identifier() != other.identifier());
    QVERIFY(row.agent().isNull());

    QStringList agents;
    for (int i = 0; i < row.agentButton()->count(); ++i) {
        agents << row.agentButton()->itemText(i);
    }
    QCOMPARE(agents, TVXData::agentNames());
    QCOMPARE(row.agentButton()->currentIndex(), 0);
    QCOMPARE(row.conditionButton()->count(), 3);
    QCOMPARE(row.conditionButton()->itemText(1), "小于");
    QCOMPARE(row.conditionButton()->itemText(2), "涨跌超过");
    QCOMPARE(row.conditionButton()->currentText(), "大于");
    QCOMPARE(row.currencyButton()->count(), 2);
    QCOMPARE(row.currencyButton()->itemText(1), "USD");
    QCOMPARE(row.currencyButton()->currentText(), "RMB");
    QVERIFY(row.amountField()->text().isEmpty());
    QVERIFY(row.refreshButton()->isHidden());
    QVERIFY(!row.isInvalid());
    QVERIFY(row.height() <= 30);
    QVERIFY(nothingStored());
}

void TestNotifyViewController::seedsFromStoredTexts_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("shown"); // market, condition, currency, amount
    QTest::addColumn<QList<int>>("counts");

    QTest::newRow("known") << "OkCoin LTC"
                           << "小于"
                           << "USD"
                           << "12.9abc" << QStringList{"OkCoin LTC", "小于", "USD", "12.9abc"}
                           << QList<int>{25, 3, 2};
    QTest::newRow("unknown market")
        << "Bitfinex"
        << "大于"
        << "RMB"
        << "1" << QStringList{"Bitfinex", "大于", "RMB", "1"} << QList<int>{26, 3, 2};
    QTest::newRow("an added market")
        << "Coinbase LTC"
        << "小于"
        << "USD"
        << "60" << QStringList{"Coinbase LTC", "小于", "USD", "60"} << QList<int>{25, 3, 2};
    QTest::newRow("unknown condition and currency")
        << "火币"
        << "等于"
        << "EUR"
        << "" << QStringList{"火币", "等于", "EUR", ""} << QList<int>{25, 4, 3};
    QTest::newRow("moves by") << "OkCoin LTC"
                              << "涨跌超过"
                              << "RMB"
                              << "5" << QStringList{"OkCoin LTC", "涨跌超过", "RMB", "5"}
                              << QList<int>{25, 3, 2};
    QTest::newRow("missing texts")
        << QString() << QString() << QString() << QString()
        << QStringList{TVXData::agentNames().first(), "大于", "RMB", ""} << QList<int>{25, 3, 2};
}

void TestNotifyViewController::seedsFromStoredTexts()
{
    QFETCH(QString, agent);
    QFETCH(QString, condition);
    QFETCH(QString, currency);
    QFETCH(QString, price);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, counts);

    NotifyViewController row("id-1", agent, condition, currency, price, false);
    QCOMPARE(row.identifier(), "id-1");
    QCOMPARE(row.agentButton()->currentText(), shown.at(0));
    QCOMPARE(row.conditionButton()->currentText(), shown.at(1));
    QCOMPARE(row.currencyButton()->currentText(), shown.at(2));
    QCOMPARE(row.amountField()->text(), shown.at(3));
    QCOMPARE(row.agentButton()->count(), counts.at(0));
    QCOMPARE(row.conditionButton()->count(), counts.at(1));
    QCOMPARE(row.currencyButton()->count(), counts.at(2));
    // Building a row stores nothing.
    QVERIFY(nothingStored());
}

void TestNotifyViewController::typing120StoresThreeTimes()
{
    NotifyViewController row;
    const QStringList typed{"1", "12", "120"};
    for (const QString &text : typed) {
        QTest::keyClick(row.amountField(), text.back().toLatin1());
        const QList<AlertRule> rules = stored();
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.first().identifier, row.identifier());
        QCOMPARE(rules.first().price, text);
        QCOMPARE(rules.first().agent, TVXData::agentNames().first());
        QCOMPARE(rules.first().condition, "大于");
        QCOMPARE(rules.first().currency, "RMB");
        QVERIFY(!rules.first().invalid);
    }
}

void TestNotifyViewController::popupWithEmptyAmountWaitsForAmount_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("market") << "market" << TVXData::agentNames().at(1);
    QTest::newRow("condition") << "condition"
                               << "小于";
    QTest::newRow("currency") << "currency"
                              << "USD";
}

void TestNotifyViewController::popupWithEmptyAmountWaitsForAmount()
{
    QFETCH(QString, which);
    QFETCH(QString, chosen);

    NotifyViewController row;
    QTest::keyClick(popup(row, which), Qt::Key_Down);
    QCOMPARE(popup(row, which)->currentText(), chosen);
    QVERIFY(nothingStored());

    QTest::keyClicks(row.amountField(), "5");
    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(storedField(rules.first(), which), chosen);
    QCOMPARE(rules.first().price, "5");
}

void TestNotifyViewController::popupWithAmountSaves_data()
{
    popupWithEmptyAmountWaitsForAmount_data();
}

void TestNotifyViewController::popupWithAmountSaves()
{
    QFETCH(QString, which);
    QFETCH(QString, chosen);

    const AlertRule rule = storeRule("id-1", "100", false);
    const auto row = rowFor(rule);
    row->agentButton()->setCurrentIndex(0); // not a choice of the user: stores nothing
    QTest::keyClick(popup(*row, which), Qt::Key_Down);
    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(storedField(rules.first(), which), chosen);
    QCOMPARE(rules.first().price, "100");
}

// The added markets close the list; a rule keeps the market's name, as for
// the design's.
void TestNotifyViewController::addedMarketStoredByName()
{
    NotifyViewController row;
    QTest::keyClick(row.agentButton(), Qt::Key_End);
    QCOMPARE(row.agentButton()->currentText(), "Binance LTC");
    QTest::keyClick(row.agentButton(), Qt::Key_Up);
    QCOMPARE(row.agentButton()->currentText(), "Binance");
    QTest::keyClicks(row.amountField(), "70000");
    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().agent, "Binance");
    QCOMPARE(rules.first().price, "70000");
}

void TestNotifyViewController::clearingStoresEmptyPrice()
{
    const auto row = rowFor(storeRule("id-1", "150", false));
    QCOMPARE(row->amountField()->text(), "150");
    row->amountField()->selectAll();
    QTest::keyClick(row->amountField(), Qt::Key_Backspace);

    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().identifier, "id-1");
    QVERIFY(rules.first().price.isEmpty());
    QCOMPARE(rules.first().agent, "OkCoin LTC");
}

void TestNotifyViewController::everySaveRearms_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("price");

    QTest::newRow("amount edit") << "type"
                                 << "1501";
    QTest::newRow("re-arm button") << "re-arm"
                                   << "150";
    QTest::newRow("market change") << "market"
                                   << "150";
    QTest::newRow("condition change") << "condition"
                                      << "150";
    QTest::newRow("currency change") << "currency"
                                     << "150";
}

void TestNotifyViewController::everySaveRearms()
{
    QFETCH(QString, action);
    QFETCH(QString, price);

    const AlertRule fired = storeRule("id-1", "150", true);
    QVERIFY(fired.invalid);
    const auto row = rowFor(fired);
    QVERIFY(row->isInvalid());
    QVERIFY(!row->refreshButton()->isHidden());

    if (action == "type") {
        QTest::keyClicks(row->amountField(), "1");
    } else if (action == "re-arm") {
        row->refreshButton()->click();
    } else {
        QTest::keyClick(popup(*row, action), Qt::Key_Down);
    }

    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QVERIFY(!rules.first().invalid);
    QCOMPARE(rules.first().price, price);
    QVERIFY(row->refreshButton()->isHidden());
}

void TestNotifyViewController::firedNotification_data()
{
    QTest::addColumn<QVariant>("object");
    QTest::addColumn<bool>("shown");

    QTest::newRow("this rule") << QVariant(QString("id-1")) << true;
    QTest::newRow("another rule") << QVariant(QString("id-2")) << false;
    QTest::newRow("no object") << QVariant() << false;
    QTest::newRow("not a string") << QVariant(1) << false;
}

void TestNotifyViewController::firedNotification()
{
    QFETCH(QVariant, object);
    QFETCH(bool, shown);

    const AlertRule rule = storeRule("id-1", "150", false);
    const auto row = rowFor(rule);
    NotifyViewController blank;
    QVERIFY(row->refreshButton()->isHidden());

    NotificationCenter::defaultCenter().post(NotificationNames::InvalidNotify, object);
    QCOMPARE(row->isInvalid(), shown);
    QCOMPARE(!row->refreshButton()->isHidden(), shown);
    QVERIFY(blank.refreshButton()->isHidden());

    // The alert check has stored the fired state already; the row writes nothing.
    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QVERIFY(!rules.first().invalid);
}

void TestNotifyViewController::wheelLeavesPopupsAlone()
{
    const auto row = rowFor(storeRule("id-1", "150", false));
    for (QComboBox *button : {row->agentButton(), row->conditionButton(), row->currencyButton()}) {
        const int before = button->currentIndex();
        for (const int delta : {-120, 120}) {
            QWheelEvent wheel(QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(button, &wheel);
            QVERIFY(!wheel.isAccepted());
            QCOMPARE(button->currentIndex(), before);
        }
    }
    QCOMPARE(stored().first().agent, "OkCoin LTC");
    QCOMPARE(stored().first().condition, "大于");
    QCOMPARE(stored().first().currency, "RMB");
}

void TestNotifyViewController::deletingBlankRowStoresNothing()
{
    RecordingDelegate delegate;
    NotifyViewController row;
    row.setDelegate(&delegate);
    row.deleteButton()->click();
    QVERIFY(nothingStored());
    QCOMPARE(delegate.asked, QList<NotifyViewController *>{&row});

    // With no delegate the rule still goes, and nothing breaks.
    NotifyViewController orphan;
    orphan.remove();
    QVERIFY(nothingStored());
}

void TestNotifyViewController::deletingStoredRowRemovesOnlyIt()
{
    RecordingDelegate delegate;
    storeRule("id-2", "90", false);
    const auto row = rowFor(storeRule("id-1", "150", true));
    row->setDelegate(&delegate);
    row->deleteButton()->click();

    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().identifier, "id-2");
    QCOMPARE(delegate.asked.size(), 1);
}

void TestNotifyViewController::destroyedRowStopsObserving()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const int before = center.observerCount(NotificationNames::InvalidNotify);
    auto row = std::make_unique<NotifyViewController>();
    QCOMPARE(center.observerCount(NotificationNames::InvalidNotify), before + 1);
    const QString id = row->identifier();
    row.reset();
    QCOMPARE(center.observerCount(NotificationNames::InvalidNotify), before);
    center.post(NotificationNames::InvalidNotify, id);
}

QTEST_MAIN(TestNotifyViewController)
#include "TestNotifyViewController.moc"
