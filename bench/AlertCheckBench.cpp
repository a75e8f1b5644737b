// The alert check when every rule holds: it must grow with the number of
// rules, not with its square (each fired rule used to rewrite the whole set).
#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_AllRulesFire(benchmark::State &state)
{
    const int count = int(state.range(0));
    MarketQuote ltc;
    ltc.setLastPrice(Price::priceWithUsd(TickerValue(20.0), TickerValue(149.0)));
    const MarketQuoteMap records{{QStringLiteral("okcoin_ltc"), ltc}};
    QTemporaryDir dir;
    std::int64_t delivered = 0;
    const AlertCheck::Deliver deliver = [&delivered](const QString &, const QString &) {
        ++delivered;
    };
    for (auto _ : state) {
        state.PauseTiming();
        SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
        QVariantMap all;
        for (int i = 0; i < count; ++i) {
            all.insert(QString::number(i),
                       QVariantMap{{AlertRuleKeys::Market, QStringLiteral("OkCoin LTC")},
                                   {AlertRuleKeys::Condition, AlertRuleKeys::Less},
                                   {AlertRuleKeys::Currency, AlertRuleKeys::Rmb},
                                   {AlertRuleKeys::Price, QStringLiteral("150")},
                                   {AlertRuleKeys::Invalid, false}});
        }
        store.setValue(SettingsKeys::Notifier, all);
        AlertRuleStore rules(store);
        state.ResumeTiming();
        benchmark::DoNotOptimize(AlertCheck::checkRules(records, rules, deliver));
    }
    if (delivered != std::int64_t(count) * std::int64_t(state.iterations())) {
        state.SkipWithError("not every rule fired");
    }
}

} // namespace

BENCHMARK(BM_AllRulesFire)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
