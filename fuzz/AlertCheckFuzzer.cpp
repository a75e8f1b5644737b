// The alert check on arbitrary rules and tickers, taken from one JSON
// document: {"rules": {<identifier>: <record>, ...}, "tickers": [...]}, the
// tickers as the server sends them. Each rule that fires is delivered once,
// stored as fired and announced; a second check over the same tickers
// delivers nothing.
#include "FuzzSupport.h"
#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "market/TickerClient.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

struct Delivery
{
    QString title;
    QString subtitle;
};

// The one place that knows how the check is called and how it delivers.
QList<Delivery> runCheck(const MarketQuoteMap &records, AlertRuleStore &rules,
                         QStringList *announced)
{
    QList<Delivery> deliveries;
    *announced +=
        AlertCheck::checkRules(records, rules, [&](const QString &title, const QString &subtitle) {
            deliveries.append({title, subtitle});
        });
    return deliveries;
}

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    FUZZ_CHECK(workDir().isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const QJsonObject document = QJsonDocument::fromJson(bytes).object();
    const MarketQuoteMap records =
        TickerClient::decodeTickerDocument(bytes).value_or(TickerSnapshot()).records;

    const QString path = workDir().filePath(QStringLiteral("settings.json"));
    QFile::remove(path);
    SettingsStore store(path);
    store.setValue(SettingsKeys::Notifier, document.value(u"rules").toVariant());
    AlertRuleStore rules(store);
    const QList<AlertRule> before = rules.rules();

    QStringList announced;
    const QList<Delivery> first = runCheck(records, rules, &announced);
    FUZZ_CHECK(first.size() == announced.size());
    FUZZ_CHECK(first.size() <= before.size());
    const QList<AlertRule> after = rules.rules();
    FUZZ_CHECK(after.size() == before.size());
    // Fired now or before, and nothing else changed.
    for (qsizetype i = 0; i < after.size(); ++i) {
        const AlertRule &was = before[i];
        const AlertRule &now = after[i];
        FUZZ_CHECK(now.identifier == was.identifier);
        FUZZ_CHECK(now.market == was.market && now.condition == was.condition &&
                   now.currency == was.currency && now.price == was.price);
        FUZZ_CHECK(now.invalid == (was.invalid || announced.contains(now.identifier)));
        FUZZ_CHECK(announced.count(now.identifier) <= 1);
        if (announced.contains(now.identifier)) {
            FUZZ_CHECK(!was.invalid);
        }
    }

    FUZZ_CHECK(runCheck(records, rules, &announced).isEmpty());
    FUZZ_CHECK(announced.size() == first.size());
    return 0;
}
