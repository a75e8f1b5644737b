#include "events/NotificationCenter.h"
#include "notifications/UserNotificationCenter.h"
#include "popover/TVXTrendViewController.h"
#include "presentation/MarketTableModel.h"
#include "process/CrashReporter.h"
#include "refresh/TickerRefresh.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "startup/AppDelegate.h"
#include "statusbar/UIManager.h"
#include "support/FakeStatusItemHost.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestAppDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launch_data();
    void launch();
    void notificationsAlwaysPresented();
};

void TestAppDelegate::launch_data()
{
    QTest::addColumn<QVariant>("storedCurrency");
    QTest::addColumn<QString>("currency");
    // An invalid QVariant stands for a currency that was never stored; launch() then skips seeding
    // it.
    QTest::newRow("first launch") << QVariant() << "CNY";
    QTest::newRow("stored USD survives") << QVariant("USD") << "USD";
}

void TestAppDelegate::launch()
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
    NotificationCenter center;
    int fetches = 0;
    TickerRefresh refresh(store, center, [&fetches](TVXAPIClient::SuccessCallback) { ++fetches; },
                          {});
    UIManager manager(refresh,
                      [] { return StatusItemPlacement(std::make_unique<FakeStatusItemHost>()); });
    // No bus: nothing here reaches the developer's desktop.
    UserNotificationCenter notifications{QDBusConnection(QString())};
    AppDelegate delegate(store, manager, notifications);
    delegate.applicationDidFinishLaunching();

    QCOMPARE(store.value(SettingsKeys::DefaultCurrency).toString(), currency);
    QCOMPARE(store.value(SettingsKeys::UserInterval).toDouble(), 20.0);
    QCOMPARE(fetches, 1);
    QVERIFY(CrashReporter::isStarted());
    // The popover was built after the defaults were registered.
    MarketTableModel *model = manager.trendVC()->model();
    QCOMPARE(currencyCode(model->currency()), currency);
    QCOMPARE(model->btcKeys().size(), 8);
    QCOMPARE(model->ltcKeys().size(), 4);
    QCOMPARE(model->ltcKeys().first(), "btc_e_ltc");
    manager.trendVC()->setData({{"okcoin", TVXAgent()}});
    QCOMPARE(model->rowCount(), 13);

    // Defaults are never written; the stored values are flushed.
    SettingsStore reread(path);
    QCOMPARE(reread.value(SettingsKeys::DefaultCurrency), storedCurrency);
    QVERIFY(!reread.value(SettingsKeys::DefaultAgents).isValid());
    QCOMPARE(reread.value(SettingsKeys::UserInterval).toDouble(), 20.0);
}

void TestAppDelegate::notificationsAlwaysPresented()
{
    AppDelegate delegate;
    QVERIFY(delegate.userNotificationCenterShouldPresentNotification());
}

QTEST_MAIN(TestAppDelegate)
#include "TestAppDelegate.moc"
