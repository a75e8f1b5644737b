#include "support/GeneralPaneFixture.h"

#include "market/MarketCatalogue.h"
#include "preferences/GeneralPane.h"
#include "settings/SettingsKeys.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

QVariantMap storedOnDisk()
{
    QFile file(SettingsStore::standardFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

QVariant markets(const std::optional<QStringList> &btc, const std::optional<QStringList> &ltc)
{
    QVariantMap map;
    if (btc) {
        map.insert("btc", QVariant(*btc).toList());
    }
    if (ltc) {
        map.insert("ltc", QVariant(*ltc).toList());
    }
    return map;
}

void GeneralPaneFixture::openStore()
{
    m_store = std::make_unique<SettingsStore>(SettingsStore::standardFilePath());
}

void GeneralPaneFixture::clearSettings()
{
    SettingsStore &settings = *m_store;
    for (const QString &key :
         {SettingsKeys::DefaultCurrency, SettingsKeys::Markets, SettingsKeys::StatusMarket,
          SettingsKeys::UserInterval, SettingsKeys::PriceDecimals, SettingsKeys::ExtraStatusMarkets,
          SettingsKeys::TrendColumn}) {
        settings.removeValue(key);
    }
    QVERIFY(settings.synchronize());
    m_posted.clear();
}

void GeneralPaneFixture::stopObserving()
{
    m_notifier.disconnect(this);
}

std::unique_ptr<GeneralPane> GeneralPaneFixture::loadedPane()
{
    auto pane = std::make_unique<GeneralPane>(*m_store, m_notifier);
    pane->ensureLoaded();
    return pane;
}

void GeneralPaneFixture::observeAll()
{
    const auto record = [this](const QString &name) {
        return [this, name] { m_posted.append({name, storedOnDisk()}); };
    };
    connect(&m_notifier, &SettingsNotifier::currencyChanged, this, record("currency"));
    connect(&m_notifier, &SettingsNotifier::marketsChanged, this, record("markets"));
    connect(&m_notifier, &SettingsNotifier::trayMarketChanged, this, record("trayMarket"));
    connect(&m_notifier, &SettingsNotifier::intervalChanged, this, record("interval"));
    connect(&m_notifier, &SettingsNotifier::decimalsChanged, this, record("decimals"));
    connect(&m_notifier, &SettingsNotifier::rulesChanged, this, record("rules"));
    connect(&m_notifier, &SettingsNotifier::relaunchRequested, this, record("relaunch"));
    connect(&m_notifier, &SettingsNotifier::trendColumnChanged, this, record("trend"));
}

void GeneralPaneFixture::compareList(const QVariantMap &dict, const QString &coin,
                                     const OptionalList &want)
{
    if (want.isNull()) {
        QVERIFY2(!dict.contains(coin), qPrintable(coin + " should be left out"));
    } else {
        QVERIFY2(dict.contains(coin), qPrintable(coin + " should be stored"));
        QCOMPARE(dict.value(coin).typeId(), QMetaType::QVariantList);
        QCOMPARE(dict.value(coin).toStringList(), want.toStringList());
    }
}

QStringList GeneralPaneFixture::checkedTitles(GeneralPane &pane)
{
    QStringList titles;
    for (const QString &name : MarketCatalogue::marketNames()) {
        const auto boxes = pane.findChildren<QCheckBox *>();
        for (QCheckBox *box : boxes) {
            if (box->text() == name && box->isChecked()) {
                titles.append(name);
            }
        }
    }
    titles.sort();
    return titles;
}
