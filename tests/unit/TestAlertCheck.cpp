#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "events/NotificationCenter.h"
#include "events/NotificationNames.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QVariantMap rule(const QString &agent, const QString &condition, const QString &currency,
                 const QString &price, const QVariant &invalid = false)
{
    QVariantMap record{
        {"agent", agent}, {"condition", condition}, {"currency", currency}, {"price", price}};
    if (invalid.isValid()) {
        record.insert("invalid", invalid);
    }
    return record;
}

TickerValue tickerValue(const QVariant &v)
{
    if (!v.isValid()) {
        return {};
    }
    if (v.typeId() == QMetaType::QString) {
        return TickerValue(v.toString());
    }
    return TickerValue(v.toDouble());
}

// agent key -> [usd, cny]; an invalid QVariant is a price the reply lacked.
TVXAgentMap snapshot(const QVariantMap &markets)
{
    TVXAgentMap records;
    for (auto it = markets.constBegin(); it != markets.constEnd(); ++it) {
        const QVariantList prices = it.value().toList();
        TVXAgent agent;
        agent.setLastPrice(
            TVXPrice::priceWithUsd(tickerValue(prices.value(0)), tickerValue(prices.value(1))));
        records.insert(it.key(), agent);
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
    QObject m_observer;
    NotificationCenter m_center;

    AlertCheck::Deliver recorder()
    {
        return [this](const QString &title, const QString &subtitle) {
            m_events << QString("deliver:%1:%2").arg(title, subtitle);
        };
    }

    void runCheck(const TVXAgentMap &records)
    {
        AlertRuleStore rules(*m_settings);
        AlertCheck::check(records, rules, m_center, recorder());
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<SettingsStore>(
            m_dir.filePath(QString("store-%1/settings.json").arg(++m_counter)));
        m_events.clear();
        // Each post says whether the rule was already stored as fired.
        m_center.addObserver(
            &m_observer, NotificationNames::InvalidNotify, [this](const QVariant &object) {
                const QString id = object.toString();
                const bool stored = m_settings->dictionaryValue(SettingsKeys::Notifier)
                                        ->value(id)
                                        .toMap()
                                        .value("invalid")
                                        .toBool();
                m_events << QString("post:%1%2").arg(id, stored ? "" : ":unmarked");
            });
        SettingsStore::standard().removeValue(SettingsKeys::Notifier);
    }

    void cleanup()
    {
        m_center.removeObserver(&m_observer);
        m_settings.reset();
        SettingsStore::standard().removeValue(SettingsKeys::Notifier);
        SettingsStore::standard().synchronize();
    }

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
        QTest::newRow("agent name not in the catalogue is skipped")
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
        const TVXAgentMap records = snapshot({{"okcoin_ltc", QVariantList{"120", "812"}}});
        runCheck(records);
        runCheck(records);
        QCOMPARE(m_events.size(), 2);
        // A save re-arms.
        rules.save("a", "OkCoin LTC", "大于", "RMB", "800");
        runCheck(records);
        QCOMPARE(m_events.size(), 4);
        QCOMPARE(m_events.last(), QString("post:a"));
    }

    void checkNotifyIsQueuedAndBackToBackChecksSeeTheMarks()
    {
        AlertRuleStore rules; // the standard store, as checkNotify uses
        rules.save("q", "OkCoin LTC", "小于", "RMB", "900");
        QStringList delivered;
        QStringList posts;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(
            &observer, NotificationNames::InvalidNotify,
            [&](const QVariant &object) { posts << object.toString(); });
        const auto deliver = [&](const QString &, const QString &subtitle) {
            delivered << subtitle;
        };

        const TVXAgentMap records = snapshot({{"okcoin_ltc", QVariantList{"120", "812"}}});
        AlertCheck::checkNotify(records, SettingsStore::standard(),
                                NotificationCenter::defaultCenter(), deliver);
        AlertCheck::checkNotify(records, SettingsStore::standard(),
                                NotificationCenter::defaultCenter(), deliver);
        // Nothing runs before the current pass of the event loop ends.
        QVERIFY(delivered.isEmpty());
        QTRY_COMPARE(posts, QStringList{"q"});
        QCoreApplication::processEvents();
        QCOMPARE(delivered, QStringList{"OkCoin LTC的价格已经小于￥900"});
        QCOMPARE(rules.rules().first().invalid, true);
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
        QCOMPARE(AlertCheck::subtitleForAgent("OkCoin LTC", "大于", currency, price), expected);
        QStringList seen;
        AlertCheck::postUserNotificationForAgent(
            "OkCoin LTC", "大于", currency, price,
            [&](const QString &title, const QString &subtitle) { seen << title << subtitle; });
        QCOMPARE(seen, (QStringList{"Tarvex", expected}));
    }
};

QTEST_GUILESS_MAIN(TestAlertCheck)
#include "TestAlertCheck.moc"
