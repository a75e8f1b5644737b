/*
 * Drives a TickerRefresh whose fetch answers at once with a price of 149 yuan, just under the 150
 * of the saved rule. The snapshot callback and the delivery write into one list, so its order
 * shows which ran first. The settings file is then compared with its earlier bytes to see whether
 * the check wrote to it.
 */
#include "alerts/AlertRuleStore.h"
#include "events/NotificationCenter.h"
#include "refresh/TickerRefresh.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The refresh both programs share: a fetch hands the snapshot over, and the
// alert check runs after the rest of the refresh, delivering through the
// caller's delivery; a reading command checks nothing and writes nothing.
class TestTickerRefresh : public QObject
{
    Q_OBJECT

private:
    // Declared before the store so that it is destroyed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    NotificationCenter m_center;

    static TVXAgentMap ltcAt(double cny)
    {
        TVXAgent agent;
        agent.setLastPrice(TVXPrice::priceWithUsd(TickerValue(cny / 6), TickerValue(cny)));
        return {{QStringLiteral("okcoin_ltc"), agent}};
    }

private Q_SLOTS:
    // Runs before each data row and saves the rule anew, because a row that delivers an alert
    // leaves it marked invalid.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
        AlertRuleStore(*m_store).save("rule-1", "OkCoin LTC", "小于", "RMB", "150");
    }

    void snapshotThenAlerts_data()
    {
        QTest::addColumn<bool>("alerts");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("alerts on")
            << true << QStringList{"snapshot", "Tarvex|OkCoin LTC的价格已经小于￥150"};
        QTest::newRow("alerts off") << false << QStringList{"snapshot"};
    }

    void snapshotThenAlerts()
    {
        QFETCH(bool, alerts);
        QFETCH(QStringList, expected);
        QStringList events;
        TickerRefresh refresh(
            *m_store, m_center,
            [](TVXAPIClient::SuccessCallback success) { success(ltcAt(149), TickerValue()); },
            [&events](const QString &title, const QString &body) { events << title + "|" + body; });
        refresh.setAlertsEnabled(alerts);
        // Puts the rule on disk first, so later differences come from the refresh alone.
        QVERIFY(m_store->synchronize());
        const QByteArray before = [this] {
            QFile file(m_store->filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        refresh.fetch([&](const TVXAgentMap &records, const TickerValue &) {
            events << "snapshot";
            refresh.queueAlertCheck(records);
            // Queued, not run inside the refresh.
            QCOMPARE(events.size(), 1);
        });
        QTRY_COMPARE(events, expected);
        // With alerts off the list matches at once; the extra time lets an unwanted or second
        // alert show.
        QTest::qWait(50);
        QCOMPARE(events, expected);
        QVERIFY(m_store->synchronize());
        QFile file(m_store->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Delivering marks the rule invalid in the file; without alerts not a byte may change.
        QCOMPARE(file.readAll() == before, !alerts);
        QCOMPARE(AlertRuleStore(*m_store).rules().value(0).invalid, alerts);
    }
};

QTEST_GUILESS_MAIN(TestTickerRefresh)
#include "TestTickerRefresh.moc"
