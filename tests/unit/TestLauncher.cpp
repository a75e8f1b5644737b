#include "notifications/DesktopNotifier.h"
#include "popover/PopoverContent.h"
#include "presentation/MarketTableModel.h"
#include "process/CrashReporter.h"
#include "refresh/MarketFeed.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "startup/Launcher.h"
#include "statusbar/TrayPresenter.h"
#include "support/FakeStatusItemHost.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launch_data();
    void launch();
};

void TestLauncher::launch_data()
{
    QTest::addColumn<QVariant>("storedCurrency");
    QTest::addColumn<QString>("currency");
    QTest::newRow("first launch") << QVariant() << "CNY";
    QTest::newRow("stored USD survives") << QVariant("USD") << "USD";
}

void TestLauncher::launch()
{
    QFETCH(QVariant, storedCurrency);
    QFETCH(QString, currency);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        SettingsStore seed(path);
        if (storedCurrency.isValid()) {
            seed.setValue(SettingsKeys::DefaultCurrency, storedCurrency);
        }
        seed.synchronize();
    }
    SettingsStore store(path);
    SettingsNotifier notifier;
    // No bus: nothing here reaches the developer's desktop.
    DesktopNotifier notifications{QDBusConnection(QString())};
    int fetches = 0;
    TickerClient::SuccessCallback answer;
    MarketFeed feed(store,
                    [&](TickerClient::SuccessCallback success, TickerClient::FailureCallback) {
                        ++fetches;
                        answer = std::move(success);
                    },
                    {});
    TrayPresenter manager(
        feed, notifier, [] { return StatusItemPlacement(std::make_unique<FakeStatusItemHost>()); });
    Launcher launcher(store, notifier, feed, manager, notifications);
    launcher.launch();

    QCOMPARE(store.value(SettingsKeys::DefaultCurrency).toString(), currency);
    QCOMPARE(store.value(SettingsKeys::UserInterval).toDouble(), 20.0);
    QCOMPARE(fetches, 1);
    QVERIFY(feed.timer().isActive());
    QCOMPARE(feed.timer().interval(), 20000);
    QVERIFY(CrashReporter::isStarted());
    // The popover was built after the defaults were registered.
    MarketTableModel *model = manager.popoverContent()->model();
    QCOMPARE(currencyCode(model->currency()), currency);
    QCOMPARE(model->btcKeys().size(), 8);
    QCOMPARE(model->ltcKeys().size(), 4);
    QCOMPARE(model->ltcKeys().first(), "btc_e_ltc");
    answer({{{"okcoin", MarketQuote()}}, TickerValue()});
    QCOMPARE(model->rowCount(), 13);

    // Defaults are never written; the stored values are flushed.
    SettingsStore reread(path);
    QCOMPARE(reread.value(SettingsKeys::DefaultCurrency), storedCurrency);
    QVERIFY(!reread.value(SettingsKeys::Markets).isValid());
    QCOMPARE(reread.value(SettingsKeys::UserInterval).toDouble(), 20.0);

    // The interval the General pane stores applies from then on.
    store.setValue(SettingsKeys::UserInterval, 45);
    Q_EMIT notifier.intervalChanged();
    QCOMPARE(feed.timer().interval(), 45000);
    QCOMPARE(fetches, 1);
}

QTEST_MAIN(TestLauncher)
#include "TestLauncher.moc"
