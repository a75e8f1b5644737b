#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "market/MarketCatalogue.h"
#include "preferences/AlertRowEditor.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <memory>

namespace {

// What main() builds and a row is handed: the settings, their notifier and
// the alert check. Made again for every test function.
struct Program
{
    SettingsStore store{SettingsStore::standardFilePath()};
    SettingsNotifier notifier;
    AlertCheck alerts{store, {}};
};
std::unique_ptr<Program> program;

QList<AlertRule> stored()
{
    return AlertRuleStore(program->store).rules();
}

bool nothingStored()
{
    return !program->store.value(SettingsKeys::Notifier).isValid();
}

// A row for `rule`; a rule without identifier gives a blank row.
std::unique_ptr<AlertRowEditor> rowFor(const AlertRule &rule)
{
    return std::make_unique<AlertRowEditor>(program->store, program->notifier, program->alerts,
                                            rule);
}

std::unique_ptr<AlertRowEditor> blankRow()
{
    return rowFor(AlertRule{});
}

// OkCoin LTC's last price in yuan.
MarketQuoteMap ltcAt(double cny)
{
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd(TickerValue(cny / 6), TickerValue(cny)));
    return {{QStringLiteral("okcoin_ltc"), market}};
}

AlertRule storeRule(const QString &id, const QString &price, bool fired)
{
    AlertRuleStore store(program->store);
    store.save(id, "OkCoin LTC", "大于", "RMB", price);
    if (fired) {
        store.markFired({id});
    }
    for (const AlertRule &rule : store.rules()) {
        if (rule.identifier == id) {
            return rule;
        }
    }
    return {};
}

QComboBox *popup(AlertRowEditor &row, const QString &which)
{
    if (which == "market") {
        return row.marketButton();
    }
    return which == "condition" ? row.conditionButton() : row.currencyButton();
}

// The stored field that the pop-up `which` writes.
QString storedField(const AlertRule &rule, const QString &which)
{
    if (which == "market") {
        return rule.market;
    }
    return which == "condition" ? rule.condition : rule.currency;
}

} // namespace

class TestAlertRowEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanupTestCase() { program.reset(); }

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

void TestAlertRowEditor::init()
{
    program.reset();
    program = std::make_unique<Program>();
    program->store.removeValue(SettingsKeys::Notifier);
    program->store.synchronize();
}

void TestAlertRowEditor::blankRowShowsDefaults()
{
    const auto blank = blankRow();
    const auto other = blankRow();
    AlertRowEditor &row = *blank;
    QVERIFY(!row.identifier().isEmpty());
    QVERIFY(row.identifier() != other->identifier());
    QVERIFY(row.market().isNull());

    QStringList markets;
    for (int i = 0; i < row.marketButton()->count(); ++i) {
        markets << row.marketButton()->itemText(i);
    }
    QCOMPARE(markets, MarketCatalogue::marketNames());
    QCOMPARE(row.marketButton()->currentIndex(), 0);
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

void TestAlertRowEditor::seedsFromStoredTexts_data()
{
    QTest::addColumn<QString>("market");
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
        << QStringList{MarketCatalogue::marketNames().first(), "大于", "RMB", ""}
        << QList<int>{25, 3, 2};
}

void TestAlertRowEditor::seedsFromStoredTexts()
{
    QFETCH(QString, market);
    QFETCH(QString, condition);
    QFETCH(QString, currency);
    QFETCH(QString, price);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, counts);

    const auto seeded = rowFor(AlertRule{"id-1", market, condition, currency, price, false});
    AlertRowEditor &row = *seeded;
    QCOMPARE(row.identifier(), "id-1");
    QCOMPARE(row.marketButton()->currentText(), shown.at(0));
    QCOMPARE(row.conditionButton()->currentText(), shown.at(1));
    QCOMPARE(row.currencyButton()->currentText(), shown.at(2));
    QCOMPARE(row.amountField()->text(), shown.at(3));
    QCOMPARE(row.marketButton()->count(), counts.at(0));
    QCOMPARE(row.conditionButton()->count(), counts.at(1));
    QCOMPARE(row.currencyButton()->count(), counts.at(2));
    // Building a row stores nothing.
    QVERIFY(nothingStored());
}

void TestAlertRowEditor::typing120StoresThreeTimes()
{
    const auto blank = blankRow();
    AlertRowEditor &row = *blank;
    const QStringList typed{"1", "12", "120"};
    for (const QString &text : typed) {
        QTest::keyClick(row.amountField(), text.back().toLatin1());
        const QList<AlertRule> rules = stored();
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.first().identifier, row.identifier());
        QCOMPARE(rules.first().price, text);
        QCOMPARE(rules.first().market, MarketCatalogue::marketNames().first());
        QCOMPARE(rules.first().condition, "大于");
        QCOMPARE(rules.first().currency, "RMB");
        QVERIFY(!rules.first().invalid);
    }
}

void TestAlertRowEditor::popupWithEmptyAmountWaitsForAmount_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("market") << "market" << MarketCatalogue::marketNames().at(1);
    QTest::newRow("condition") << "condition"
                               << "小于";
    QTest::newRow("currency") << "currency"
                              << "USD";
}

void TestAlertRowEditor::popupWithEmptyAmountWaitsForAmount()
{
    QFETCH(QString, which);
    QFETCH(QString, chosen);

    const auto blank = blankRow();
    AlertRowEditor &row = *blank;
    QTest::keyClick(popup(row, which), Qt::Key_Down);
    QCOMPARE(popup(row, which)->currentText(), chosen);
    QVERIFY(nothingStored());

    QTest::keyClicks(row.amountField(), "5");
    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(storedField(rules.first(), which), chosen);
    QCOMPARE(rules.first().price, "5");
}

void TestAlertRowEditor::popupWithAmountSaves_data()
{
    popupWithEmptyAmountWaitsForAmount_data();
}

void TestAlertRowEditor::popupWithAmountSaves()
{
    QFETCH(QString, which);
    QFETCH(QString, chosen);

    const AlertRule rule = storeRule("id-1", "100", false);
    const auto row = rowFor(rule);
    row->marketButton()->setCurrentIndex(0); // not a choice of the user: stores nothing
    QTest::keyClick(popup(*row, which), Qt::Key_Down);
    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(storedField(rules.first(), which), chosen);
    QCOMPARE(rules.first().price, "100");
}

// The added markets close the list; a rule keeps the market's name, as for
// the design's.
void TestAlertRowEditor::addedMarketStoredByName()
{
    const auto blank = blankRow();
    AlertRowEditor &row = *blank;
    QTest::keyClick(row.marketButton(), Qt::Key_End);
    QCOMPARE(row.marketButton()->currentText(), "Binance LTC");
    QTest::keyClick(row.marketButton(), Qt::Key_Up);
    QCOMPARE(row.marketButton()->currentText(), "Binance");
    QTest::keyClicks(row.amountField(), "70000");
    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().market, "Binance");
    QCOMPARE(rules.first().price, "70000");
}

void TestAlertRowEditor::clearingStoresEmptyPrice()
{
    const auto row = rowFor(storeRule("id-1", "150", false));
    QCOMPARE(row->amountField()->text(), "150");
    row->amountField()->selectAll();
    QTest::keyClick(row->amountField(), Qt::Key_Backspace);

    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().identifier, "id-1");
    QVERIFY(rules.first().price.isEmpty());
    QCOMPARE(rules.first().market, "OkCoin LTC");
}

void TestAlertRowEditor::everySaveRearms_data()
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

void TestAlertRowEditor::everySaveRearms()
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

void TestAlertRowEditor::firedNotification_data()
{
    // OkCoin LTC's price at the check: 160 fires this row's rule ("> 150"),
    // 120 only another one ("> 100").
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("shown");

    QTest::newRow("this rule fires") << 160.0 << true;
    QTest::newRow("another rule fires") << 120.0 << false;
}

void TestAlertRowEditor::firedNotification()
{
    QFETCH(double, price);
    QFETCH(bool, shown);

    const AlertRule rule = storeRule("id-1", "150", false);
    storeRule("id-2", "100", false);
    const auto row = rowFor(rule);
    const auto blank = blankRow();
    QVERIFY(row->refreshButton()->isHidden());

    program->alerts.check(ltcAt(price));
    QCOMPARE(row->isInvalid(), shown);
    QCOMPARE(!row->refreshButton()->isHidden(), shown);
    QVERIFY(blank->refreshButton()->isHidden());

    // The alert check has stored the fired state; the row wrote nothing.
    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 2);
    QCOMPARE(rules.first().identifier, "id-1");
    QCOMPARE(rules.first().invalid, shown);
    QVERIFY(rules.last().invalid);
}

void TestAlertRowEditor::wheelLeavesPopupsAlone()
{
    const auto row = rowFor(storeRule("id-1", "150", false));
    for (QComboBox *button : {row->marketButton(), row->conditionButton(), row->currencyButton()}) {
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
    QCOMPARE(stored().first().market, "OkCoin LTC");
    QCOMPARE(stored().first().condition, "大于");
    QCOMPARE(stored().first().currency, "RMB");
}

void TestAlertRowEditor::deletingBlankRowStoresNothing()
{
    const auto row = blankRow();
    QSignalSpy removed(row.get(), &AlertRowEditor::ruleRemoved);
    row->deleteButton()->click();
    QVERIFY(nothingStored());
    QCOMPARE(removed.size(), 1);
}

void TestAlertRowEditor::deletingStoredRowRemovesOnlyIt()
{
    storeRule("id-2", "90", false);
    const auto row = rowFor(storeRule("id-1", "150", true));
    QSignalSpy removed(row.get(), &AlertRowEditor::ruleRemoved);
    QSignalSpy changed(&program->notifier, &SettingsNotifier::rulesChanged);
    row->deleteButton()->click();

    const QList<AlertRule> rules = stored();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().identifier, "id-2");
    QCOMPARE(removed.size(), 1);
    QCOMPARE(changed.size(), 1);
}

// Qt cuts a destroyed row's connection: a later fire of its rule is fine.
void TestAlertRowEditor::destroyedRowStopsObserving()
{
    auto row = rowFor(storeRule("id-1", "150", false));
    row.reset();
    program->alerts.check(ltcAt(160));
    QVERIFY(stored().first().invalid);
}

QTEST_MAIN(TestAlertRowEditor)
#include "TestAlertRowEditor.moc"
