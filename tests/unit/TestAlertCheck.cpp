#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/TickerFixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QVariantMap rule(const QString &market, const QString &condition, const QString &currency,
                 const QString &price, const QVariant &invalid = false)
{
    QVariantMap record{
        {"agent", market}, {"condition", condition}, {"currency", currency}, {"price", price}};
    if (invalid.isValid()) {
        record.insert("invalid", invalid);
    }
    return record;
}

// market key -> [usd, cny]; an invalid QVariant is a price the reply lacked.
MarketQuoteMap snapshot(const QVariantMap &markets)
{
    MarketQuoteMap records;
    for (auto it = markets.constBegin(); it != markets.constEnd(); ++it) {
        const QVariantList prices = it.value().toList();
        MarketQuote market;
        market.setLastPrice(Price::priceWithUsd(TickerFixtures::valueOf(prices.value(0)),
                                                TickerFixtures::valueOf(prices.value(1))));
        records.insert(it.key(), market);
    }
    return records;
}

} // namespace

class TestAlertCheck : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    int m_counter = 0;
    QStringList m_events;

    AlertCheck::Deliver recorder()
    {
        return [this](const QString &title, const QString &subtitle) {
            m_events << QString("deliver:%1:%2").arg(title, subtitle);
        };
    }

    // Each announcement says whether the rule was already stored as fired.
    void runCheck(const MarketQuoteMap &records)
    {
        AlertCheck check(*m_settings, recorder());
        connect(&check, &AlertCheck::ruleFired, this, [this](const QString &id) {
            const bool stored = m_settings->dictionaryValue(SettingsKeys::Notifier)
                                    ->value(id)
                                    .toMap()
                                    .value("invalid")
                                    .toBool();
            m_events << QString("post:%1%2").arg(id, stored ? "" : ":unmarked");
        });
        check.check(records);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<SettingsStore>(
            m_dir.filePath(QString("store-%1/settings.json").arg(++m_counter)));
        m_events.clear();
    }

    void cleanup() { m_settings.reset(); }

    void check_data()
    {
        QTest::addColumn<QVariantMap>("rules");
        QTest::addColumn<QVariantMap>("markets");
        QTest::addColumn<QStringList>("expected");

        const QVariantMap ltc{{"okcoin_ltc", QVariantList{"120.5", "812.97"}}};
        const QString fire = "deliver:Tarvex:OkCoin LTC的价格已经";

        QTest::newRow("greater holds")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "800")}} << ltc
            << QStringList{fire + "大于￥800", "post:a"};
        QTest::newRow("greater, equal whole numbers never fire")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "812.5")}} << ltc
            << QStringList{};
        QTest::newRow("greater does not hold below")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "900")}} << ltc << QStringList{};
        QTest::newRow("less holds") << QVariantMap{{"a", rule("OkCoin LTC", "小于", "RMB", "812")}}
                                    << QVariantMap{{"okcoin_ltc", QVariantList{"120", "811.20"}}}
                                    << QStringList{fire + "小于￥812", "post:a"};
        QTest::newRow("less, equal whole numbers never fire")
            << QVariantMap{{"a", rule("OkCoin LTC", "小于", "RMB", "812.99")}} << ltc
            << QStringList{};
        QTest::newRow("threshold fraction dropped in the subtitle")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "150.8")}}
            << QVariantMap{{"okcoin_ltc", QVariantList{"20", "151"}}}
            << QStringList{fire + "大于￥150", "post:a"};
        QTest::newRow("USD compares the dollar price and shows $")
            << QVariantMap{{"a", rule("OkCoin LTC", "小于", "USD", "121")},
                           {"b", rule("OkCoin LTC", "大于", "USD", "121")}}
            << ltc << QStringList{fire + "小于$121", "post:a"};
        // Neither dollars nor yuan: comparing either price would be a guess.
        QTest::newRow("other currency text is skipped")
            << QVariantMap{{"a", rule("OkCoin LTC", "小于", "rmb", "121")},
                           {"b", rule("OkCoin LTC", "小于", "", "121")}}
            << ltc << QStringList{};
        QTest::newRow("rule without currency is skipped")
            << QVariantMap{{"a", QVariantMap{{"agent", "OkCoin LTC"},
                                             {"condition", "小于"},
                                             {"price", "900"}}}}
            << ltc << QStringList{};
        // A name outside the catalogue must not match a record keyed "".
        QTest::newRow("market outside the catalogue is skipped")
            << QVariantMap{{"a", rule("Nowhere LTC", "小于", "RMB", "900")}}
            << QVariantMap{{"", QVariantList{"120", "812"}}} << QStringList{};
        QTest::newRow("market price as a JSON number")
            << QVariantMap{{"a", rule("火币", "大于", "RMB", "4000")},
                           {"b", rule("火币", "大于", "RMB", "3999")}}
            << QVariantMap{{"huobi", QVariantList{700.0, 4000.9}}}
            << QStringList{"deliver:Tarvex:火币的价格已经大于￥3999", "post:b"};
        QTest::newRow("negative threshold")
            << QVariantMap{{"a", rule("火币", "大于", "RMB", " -5")}}
            << QVariantMap{{"huobi", QVariantList{700.0, "0.5"}}}
            << QStringList{"deliver:Tarvex:火币的价格已经大于￥-5", "post:a"};
        QTest::newRow("threshold with trailing text reads its number")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "800元")}} << ltc
            << QStringList{fire + "大于￥800", "post:a"};
        QTest::newRow("market missing from the snapshot is skipped")
            << QVariantMap{{"a", rule("火币", "小于", "RMB", "100")}} << ltc << QStringList{};
        QTest::newRow("market name not in the catalogue is skipped")
            << QVariantMap{{"a", rule("Nowhere", "小于", "RMB", "100")},
                           {"b", rule("okcoin_ltc", "小于", "RMB", "100000")}}
            << ltc << QStringList{};
        QTest::newRow("market without a last price is skipped")
            << QVariantMap{{"a", rule("OkCoin LTC", "小于", "RMB", "100")},
                           {"b", rule("OkCoin LTC", "小于", "USD", "100")}}
            << QVariantMap{{"okcoin_ltc", QVariantList{QVariant(), "--"}}} << QStringList{};
        QTest::newRow("empty threshold is skipped")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "")}} << ltc << QStringList{};
        QTest::newRow("threshold without a number is skipped")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "abc")},
                           {"b", rule("OkCoin LTC", "大于", "RMB", "-")},
                           {"c", rule("OkCoin LTC", "大于", "RMB", " ")}}
            << ltc << QStringList{};
        // ".5" is a number to strtod: a threshold of 0, not no threshold.
        QTest::newRow("threshold with a leading dot is a number")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", ".5")},
                           {"b", rule("OkCoin LTC", "小于", "USD", "+.5")}}
            << ltc << QStringList{fire + "大于￥0", "post:a"};
        // A market quoted under one unit, sent as text without its leading 0.
        QTest::newRow("price with a leading dot is a price")
            << QVariantMap{{"a", rule("OkCoin LTC", "小于", "USD", "1")},
                           {"b", rule("OkCoin LTC", "大于", "RMB", "-1")}}
            << QVariantMap{{"okcoin_ltc", QVariantList{".93", ".0"}}}
            << QStringList{fire + "小于$1", fire + "大于￥-1", "post:a", "post:b"};
        // As strtoll and strtod read them: no number, so no threshold and no price.
        QTest::newRow("two signs are no number")
            << QVariantMap{{"a", rule("OkCoin LTC", "小于", "RMB", "--900")},
                           {"b", rule("OkCoin LTC", "大于", "RMB", "+-5")},
                           {"c", rule("OkCoin LTC", "大于", "RMB", "- 5")}}
            << ltc << QStringList{};
        QTest::newRow("a dot alone is no number")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", ".")},
                           {"b", rule("OkCoin LTC", "大于", "RMB", "-.")},
                           {"c", rule("OkCoin LTC", "大于", "RMB", ".e5")}}
            << ltc << QStringList{};
        QTest::newRow("price with two signs is no price")
            << QVariantMap{{"a", rule("OkCoin LTC", "小于", "RMB", "100")},
                           {"b", rule("OkCoin LTC", "大于", "USD", "-100")}}
            << QVariantMap{{"okcoin_ltc", QVariantList{"--5", "-+5"}}} << QStringList{};
        QTest::newRow("threshold with a plus sign and blanks")
            << QVariantMap{{"a", rule("OkCoin LTC", "小于", "RMB", " +813 ")}} << ltc
            << QStringList{fire + "小于￥813", "post:a"};
        QTest::newRow("other condition never holds")
            << QVariantMap{{"a", rule("OkCoin LTC", "等于", "RMB", "812")},
                           {"b", rule("OkCoin LTC", "", "RMB", "1")}}
            << ltc << QStringList{};
        QTest::newRow("already fired is skipped")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "1", true)}} << ltc
            << QStringList{};
        QTest::newRow("no invalid entry reads as armed")
            << QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "1", QVariant())}} << ltc
            << QStringList{fire + "大于￥1", "post:a"};
        // The added markets: rules name them as they name the design's.
        QTest::newRow("a rule on an added market")
            << QVariantMap{{"a", rule("Kraken", "大于", "USD", "30000")},
                           {"b", rule("kraken", "大于", "USD", "30000")}}
            << QVariantMap{{"kraken", QVariantList{"30303.2", "213370.89"}}}
            << QStringList{"deliver:Tarvex:Kraken的价格已经大于$30000", "post:a"};
        QTest::newRow("a rule on an added litecoin market")
            << QVariantMap{{"a", rule("Binance LTC", "小于", "RMB", "600")}}
            << QVariantMap{{"binance_ltc", QVariantList{"82.62", "581.74"}},
                           {"okcoin_ltc", QVariantList{"120.5", "812.97"}}}
            << QStringList{"deliver:Tarvex:Binance LTC的价格已经小于￥600", "post:a"};
        QTest::newRow("two rules, both in the stored order")
            << QVariantMap{{"b", rule("OkCoin LTC", "小于", "RMB", "900")},
                           {"a", rule("OkCoin LTC", "大于", "RMB", "800")},
                           {"c", rule("OkCoin LTC", "大于", "RMB", "900")}}
            << ltc << QStringList{fire + "大于￥800", fire + "小于￥900", "post:a", "post:b"};
    }

    void check()
    {
        QFETCH(QVariantMap, rules);
        QFETCH(QVariantMap, markets);
        QFETCH(QStringList, expected);
        m_settings->setValue(SettingsKeys::Notifier, rules);
        const QVariantMap before = *m_settings->dictionaryValue(SettingsKeys::Notifier);

        runCheck(snapshot(markets));
        QCOMPARE(m_events, expected);

        // Fired rules are stored with "invalid" true and nothing else changed;
        // every other rule is left exactly as stored, skipped texts included.
        QVariantMap expectedStore = before;
        for (const QString &event : expected) {
            if (event.startsWith("post:")) {
                const QString id = event.mid(5);
                QVariantMap record = expectedStore.value(id).toMap();
                record.insert("invalid", true);
                expectedStore.insert(id, record);
            }
        }
        QCOMPARE(*m_settings->dictionaryValue(SettingsKeys::Notifier), expectedStore);
    }

    void noRulesDoesNothing_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("absent") << QVariant();
        QTest::newRow("not a dictionary") << QVariant("rules");
    }

    void noRulesDoesNothing()
    {
        QFETCH(QVariant, stored);
        m_settings->setValue(SettingsKeys::Notifier, stored);
        runCheck(snapshot({{"okcoin_ltc", QVariantList{"1", "1"}}}));
        QVERIFY(m_events.isEmpty());
        QCOMPARE(m_settings->value(SettingsKeys::Notifier), stored);
    }

    void nextCheckSkipsWhatFiredUntilRearmed()
    {
        AlertRuleStore rules(*m_settings);
        rules.save("a", "OkCoin LTC", "大于", "RMB", "800");
        const MarketQuoteMap records = snapshot({{"okcoin_ltc", QVariantList{"120", "812"}}});
        runCheck(records);
        runCheck(records);
        QCOMPARE(m_events.size(), 2);
        // A save re-arms.
        rules.save("a", "OkCoin LTC", "大于", "RMB", "800");
        runCheck(records);
        QCOMPARE(m_events.size(), 4);
        QCOMPARE(m_events.last(), QString("post:a"));
    }

    // One check kept from refresh to refresh, as the programs keep it, sees
    // every change of the rules between two checks.
    void keptCheckSeesChangedRules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("delivered"); // at the second check

        QTest::newRow("none: what fired stays silent") << "none" << 0;
        QTest::newRow("re-armed by this program") << "save" << 1;
        QTest::newRow("re-armed by another process") << "other" << 1;
        QTest::newRow("removed") << "remove" << 0;
    }

    void keptCheckSeesChangedRules()
    {
        QFETCH(QString, change);
        QFETCH(int, delivered);

        AlertRuleStore rules(*m_settings);
        rules.save("a", "OkCoin LTC", "大于", "RMB", "800");
        const MarketQuoteMap records = snapshot({{"okcoin_ltc", QVariantList{"120", "812"}}});
        int deliveries = 0;
        AlertCheck check(*m_settings, [&](const QString &, const QString &) { ++deliveries; });
        check.check(records);
        QCOMPARE(deliveries, 1);
        // The fired mark is written, as the event loop soon does.
        QVERIFY(m_settings->synchronize());

        if (change == "save") {
            rules.save("a", "OkCoin LTC", "大于", "RMB", "800");
        } else if (change == "other") {
            SettingsStore other(m_settings->filePath());
            AlertRuleStore(other).save("a", "OkCoin LTC", "大于", "RMB", "800");
        } else if (change == "remove") {
            rules.remove("a");
        }
        deliveries = 0;
        check.check(records);
        QCOMPARE(deliveries, delivered);
    }

    // One "moves by" rule on OkCoin LTC, checked once per price in turn.
    void moveTimeline_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QVariant>("reference"); // invalid: no "reference" member
        QTest::addColumn<QStringList>("prices");
        QTest::addColumn<QStringList>("expected"); // per check: what was announced
        QTest::addColumn<QString>("finalReference");

        const QString up = "上涨5%，现价￥";
        const QString down = "下跌5%，现价￥";
        QTest::newRow("fires, re-arms, fires again a step further")
            << "RMB"
            << "5" << QVariant("100") << QStringList{"104", "105", "108", "110.25"}
            << QStringList{"", up + "105", "", up + "110"} << "110.25";
        QTest::newRow("never on the way back inside the band")
            << "RMB"
            << "5" << QVariant("100") << QStringList{"105", "102", "100.5", "104"}
            << QStringList{up + "105", "", "", ""} << "105";
        QTest::newRow("falls") << "RMB"
                               << "5" << QVariant("100") << QStringList{"96", "95", "90.25"}
                               << QStringList{"", down + "95", down + "90"} << "90.25";
        QTest::newRow("both directions")
            << "RMB"
            << "5" << QVariant("100") << QStringList{"105", "99.75", "104.7375"}
            << QStringList{up + "105", down + "99", up + "104"} << "104.7375";
        QTest::newRow("exactly the amount, in decimals")
            << "RMB"
            << "2.5" << QVariant("160") << QStringList{"163.99", "164"}
            << QStringList{"", "上涨2.5%，现价￥164"} << "164";
        QTest::newRow("exactly the amount, below one")
            << "RMB"
            << "5" << QVariant("0.3") << QStringList{"0.315"} << QStringList{up + "0"} << "0.315";
        QTest::newRow("just short of the amount")
            << "RMB"
            << "5" << QVariant("100") << QStringList{"104.99", "95.01"} << QStringList{"", ""}
            << "100";
        QTest::newRow("dollars") << "USD"
                                 << "5" << QVariant("22") << QStringList{"20.9"}
                                 << QStringList{"下跌5%，现价$20"} << "20.9";
        QTest::newRow("missing reference: measured from the first check")
            << "RMB"
            << "5" << QVariant() << QStringList{"100", "104", "105"}
            << QStringList{"", "", up + "105"} << "105";
        QTest::newRow("zero reference: as missing")
            << "RMB"
            << "5" << QVariant("0") << QStringList{"100", "95"} << QStringList{"", down + "95"}
            << "95";
        QTest::newRow("reference without a number: as missing")
            << "RMB"
            << "5" << QVariant("abc") << QStringList{"100"} << QStringList{""} << "100";
        QTest::newRow("a price of 0 is no move")
            << "RMB"
            << "5" << QVariant("100") << QStringList{"0", "100"} << QStringList{"", ""} << "100";
        QTest::newRow("amount 0 never fires")
            << "RMB"
            << "0" << QVariant("100") << QStringList{"200"} << QStringList{""} << "100";
        QTest::newRow("empty amount never fires")
            << "RMB"
            << "" << QVariant("100") << QStringList{"200"} << QStringList{""} << "100";
        QTest::newRow("amount with a leading dot")
            << "RMB"
            << ".5" << QVariant("100") << QStringList{"100.4", "99.5"}
            << QStringList{"", "下跌0.5%，现价￥99"} << "99.5";
        QTest::newRow("prices with a leading dot")
            << "USD"
            << "5" << QVariant() << QStringList{".8", ".77", ".76"}
            << QStringList{"", "", "下跌5%，现价$0"} << ".76";
    }

    void moveTimeline()
    {
        QFETCH(QString, currency);
        QFETCH(QString, amount);
        QFETCH(QVariant, reference);
        QFETCH(QStringList, prices);
        QFETCH(QStringList, expected);
        QFETCH(QString, finalReference);

        QVariantMap record = rule("OkCoin LTC", "涨跌超过", currency, amount);
        if (reference.isValid()) {
            record.insert("reference", reference);
        }
        m_settings->setValue(SettingsKeys::Notifier, QVariantMap{{"m", record}});

        QStringList announced;
        for (const QString &price : prices) {
            m_events.clear();
            // The other currency's price is far off: only the rule's own counts.
            const QVariantList both =
                currency == "USD" ? QVariantList{price, "1"} : QVariantList{"1", price};
            runCheck(snapshot({{"okcoin_ltc", both}}));
            QVERIFY2(m_events.size() <= 1, qPrintable(m_events.join('|')));
            announced << (m_events.isEmpty()
                              ? QString()
                              : m_events.first().remove("deliver:Tarvex:OkCoin LTC的价格已经"));
        }
        QCOMPARE(announced, expected);
        // It re-arms itself: never stored as fired, never announced as fired.
        const QVariantMap stored =
            m_settings->dictionaryValue(SettingsKeys::Notifier)->value("m").toMap();
        QCOMPARE(stored.value("invalid"), QVariant(false));
        QCOMPARE(stored.value("reference").toString(), finalReference);
    }

    // A design rule and a "moves by" rule holding in one check: the first is
    // stored as fired and announced, the second re-armed at the new price.
    void moveBesideDesignRules()
    {
        QVariantMap moves = rule("OkCoin LTC", "涨跌超过", "RMB", "5");
        moves.insert("reference", "100");
        m_settings->setValue(
            SettingsKeys::Notifier,
            QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "100")}, {"m", moves}});
        runCheck(snapshot({{"okcoin_ltc", QVariantList{"1", "110"}}}));
        QCOMPARE(m_events,
                 (QStringList{"deliver:Tarvex:OkCoin LTC的价格已经大于￥100",
                              "deliver:Tarvex:OkCoin LTC的价格已经上涨5%，现价￥110", "post:a"}));
        const QVariantMap stored = *m_settings->dictionaryValue(SettingsKeys::Notifier);
        QCOMPARE(stored.value("a").toMap().value("invalid"), QVariant(true));
        QCOMPARE(stored.value("m").toMap().value("invalid"), QVariant(false));
        QCOMPARE(stored.value("m").toMap().value("reference"), QVariant("110"));
    }

    // What an older program sees on disk: the design's five entries with
    // their types (a condition it does not know, so the rule never holds
    // there and is never marked), and one more entry it does not read.
    void storedMoveRuleKeepsTheDesignsRecord()
    {
        AlertRuleStore(*m_settings).save("m", "OkCoin LTC", "涨跌超过", "RMB", "5");
        runCheck(snapshot({{"okcoin_ltc", QVariantList{"1", 157.3}}}));
        QVERIFY(m_settings->synchronize());

        QFile file(m_settings->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll())
                                       .object()
                                       .value(SettingsKeys::Notifier)
                                       .toObject()
                                       .value("m")
                                       .toObject();
        QCOMPARE(record.keys(),
                 (QStringList{"agent", "condition", "currency", "invalid", "price", "reference"}));
        QCOMPARE(record.value("condition"), QJsonValue("涨跌超过"));
        QCOMPARE(record.value("price"), QJsonValue("5"));
        QCOMPARE(record.value("invalid"), QJsonValue(false));
        QCOMPARE(record.value("reference"), QJsonValue("157.3"));
    }

    // An older program saves the record it knows, five entries: the rule
    // then measures from the next check's price, and does not fire on it.
    void olderSaveDropsTheReference()
    {
        QVariantMap moves = rule("OkCoin LTC", "涨跌超过", "RMB", "5");
        moves.insert("reference", "100");
        m_settings->setValue(SettingsKeys::Notifier, QVariantMap{{"m", moves}});
        m_settings->setValue(SettingsKeys::Notifier,
                             QVariantMap{{"m", rule("OkCoin LTC", "涨跌超过", "RMB", "5")}});

        runCheck(snapshot({{"okcoin_ltc", QVariantList{"1", "120"}}}));
        QCOMPARE(m_events, QStringList{});
        QCOMPARE(AlertRuleStore(*m_settings).rules().value(0).reference, "120");
        runCheck(snapshot({{"okcoin_ltc", QVariantList{"1", "126"}}}));
        QCOMPARE(m_events, QStringList{"deliver:Tarvex:OkCoin LTC的价格已经上涨5%，现价￥126"});
    }

    // A record changed to another condition between the check and its write
    // keeps what the user chose: no reference is added to it.
    void referenceOnlyForMoveRules()
    {
        m_settings->setValue(SettingsKeys::Notifier,
                             QVariantMap{{"a", rule("OkCoin LTC", "大于", "RMB", "100")}});
        QCOMPARE(AlertRuleStore(*m_settings).recordCheck({}, {{"a", "120"}, {"gone", "1"}}),
                 QStringList());
        const QVariantMap stored = *m_settings->dictionaryValue(SettingsKeys::Notifier);
        QCOMPARE(stored.keys(), QStringList{"a"});
        QVERIFY(!stored.value("a").toMap().contains("reference"));
        QCOMPARE(m_events, QStringList{});
    }

    void subtitle_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("expected");
        QTest::newRow("RMB") << "RMB"
                             << "150.8"
                             << "OkCoin LTC的价格已经大于￥150";
        QTest::newRow("USD") << "USD"
                             << "7"
                             << "OkCoin LTC的价格已经大于$7";
        QTest::newRow("usd is not USD") << "usd"
                                        << "7"
                                        << "OkCoin LTC的价格已经大于￥7";
        QTest::newRow("no number") << "USD"
                                   << "abc"
                                   << "OkCoin LTC的价格已经大于$0";
    }

    void subtitle()
    {
        QFETCH(QString, currency);
        QFETCH(QString, price);
        QFETCH(QString, expected);
        QCOMPARE(AlertCheck::subtitleFor("OkCoin LTC", "大于", currency, price), expected);
        QStringList seen;
        AlertCheck::deliverAlert(
            "OkCoin LTC", "大于", currency, price,
            [&](const QString &title, const QString &subtitle) { seen << title << subtitle; });
        QCOMPARE(seen, (QStringList{"Tarvex", expected}));
    }
};

QTEST_GUILESS_MAIN(TestAlertCheck)
#include "TestAlertCheck.moc"
