// The way of a price alert from end to end: the bundled ticker server serves a
// fixed document, tarvex-cli fetches it and, asked to, runs the alert check, and the
// notification arrives at a stand-in notification server on this private bus.

#include "alerts/AlertRuleStore.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/StandInNotifications.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestAlertDelivery : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;
    QProcess m_tickerd;
    QString m_baseUrl;
    StandInNotifications m_server;
    std::unique_ptr<SettingsStore> m_settings;

    QProcessEnvironment cliEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_config.path());
        environment.insert("TARVEX_BASE_URL", m_baseUrl);
        return environment;
    }

    // Runs the event loop meanwhile: the stand-in lives in this process.
    bool runCli(const QStringList &arguments)
    {
        QProcess cli;
        cli.setProcessEnvironment(cliEnvironment());
        cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cli.start(TARVEX_CLI_PATH, arguments);
        if (!cli.waitForStarted()) {
            return false;
        }
        (void)QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 30000);
        return cli.state() == QProcess::NotRunning && cli.exitStatus() == QProcess::NormalExit &&
               cli.exitCode() == 0;
    }

    QStringList bodies() const
    {
        QStringList result;
        for (const auto &call : m_server.calls) {
            result << call.body;
        }
        return result;
    }

    bool storedAsFired(const QString &identifier) const
    {
        return m_settings->dictionaryValue(SettingsKeys::Notifier)
            ->value(identifier)
            .toMap()
            .value("invalid")
            .toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(
            m_server.serve(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in")));
        m_tickerd.start(TARVEX_TICKERD_PATH,
                        {"--port", "0", "--fixture", TestSupport::dataPath("tickers_rules.json")});
        QVERIFY(m_tickerd.waitForStarted());
        const QRegularExpression listening("listening on (http://\\S+/)");
        QString output;
        QTRY_VERIFY((output += QString::fromUtf8(m_tickerd.readAllStandardOutput()),
                     listening.match(output).hasMatch()));
        m_baseUrl = listening.match(output).captured(1);

        m_settings = std::make_unique<SettingsStore>(m_config.filePath("Tarvex/settings.json"));
        AlertRuleStore rules(*m_settings);
        // Fixture: OkCoin LTC 149.9 yuan, 火币 4278.2 yuan, BitStamp 812.99 dollars.
        rules.save("r1", "OkCoin LTC", "小于", "RMB", "150");
        rules.save("r2", "BitStamp", "大于", "USD", "812.5");
        rules.save("r3", "火币", "大于", "RMB", "4000");
        rules.save("r4", "MtGox", "小于", "RMB", "100000"); // not in the reply
        rules.save("r5", "火币", "大于", "RMB", "");        // still being typed
    }

    void cleanupTestCase()
    {
        m_tickerd.kill();
        m_tickerd.waitForFinished();
    }

    void holdingRulesNotifyOnce()
    {
        QVERIFY(runCli({"table", "--alerts"}));
        QCOMPARE(bodies(),
                 (QStringList{"OkCoin LTC的价格已经小于￥150", "火币的价格已经大于￥4000"}));
        for (const auto &call : m_server.calls) {
            QCOMPARE(call.appName, QString("Tarvex"));
            QCOMPARE(call.summary, QString("Tarvex"));
        }
        QVERIFY(storedAsFired("r1"));
        QVERIFY(storedAsFired("r3"));
        for (const char *id : {"r2", "r4", "r5"}) {
            QVERIFY(!storedAsFired(id));
        }
        QCOMPARE(
            m_settings->dictionaryValue(SettingsKeys::Notifier)->value("r5").toMap().value("price"),
            QVariant(""));

        // The next refresh: nothing new.
        QVERIFY(runCli({"table", "--alerts"}));
        QCOMPARE(m_server.calls.size(), 2);
    }

    void rearmingNotifiesAgain()
    {
        AlertRuleStore(*m_settings).save("r1", "OkCoin LTC", "小于", "RMB", "150");
        QVERIFY(runCli({"table", "--alerts"}));
        QCOMPARE(m_server.calls.size(), 3);
        QCOMPARE(m_server.calls.last().body, QString("OkCoin LTC的价格已经小于￥150"));
    }

    void watchingNotifiesOnceAcrossRefreshes()
    {
        AlertRuleStore(*m_settings).save("r3", "火币", "大于", "RMB", "4000");
        m_settings->setValue(SettingsKeys::UserInterval, 5);
        QVERIFY(m_settings->synchronize());
        const qsizetype before = m_server.calls.size();

        QProcess cli;
        cli.setProcessEnvironment(cliEnvironment());
        cli.start(TARVEX_CLI_PATH, {"table", "--watch", "--json", "--alerts"});
        QVERIFY(cli.waitForStarted());
        int refreshes = 0;
        // Three refreshes: the first fires, the next two see the mark.
        QTRY_VERIFY_WITH_TIMEOUT(
            (refreshes += cli.readAllStandardOutput().count('\n'), refreshes >= 3), 30000);
        cli.kill();
        cli.waitForFinished();
        QCOMPARE(m_server.calls.size(), before + 1);
        QCOMPARE(m_server.calls.last().body, QString("火币的价格已经大于￥4000"));
        QVERIFY(storedAsFired("r3"));
    }
};

QTEST_GUILESS_MAIN(TestAlertDelivery)
#include "TestAlertDelivery.moc"
