#include "SnapshotCommand.h"

#include "BaseUrlOption.h"
#include "CommandContext.h"
#include "TerminalOutput.h"
#include "market/TickerClient.h"
#include "net/HttpClient.h"
#include "presentation/DailyChange.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <cstdio>

namespace {

// One scalar as JSON writes it, with DEL and C1 escaped too: JSON leaves
// them raw, and some terminals act on them.
QByteArray scalar(const TickerValue &value)
{
    const QByteArray array =
        QJsonDocument(QJsonArray{value.toJson()}).toJson(QJsonDocument::Compact);
    return TerminalOutput::visible(QString::fromUtf8(array.mid(1, array.size() - 2))).toUtf8();
}

QByteArray quoted(const QString &text)
{
    return scalar(TickerValue(text));
}

QByteArray price(const Price &price)
{
    return "{\"usd\": " + scalar(price.usd()) + ", \"cny\": " + scalar(price.cny()) + '}';
}

QByteArray flag(bool value)
{
    return value ? "true" : "false";
}

QList<QPair<QString, QByteArray>> fields(const MarketQuote &market)
{
    QList<QPair<QString, QByteArray>> members{
        {QStringLiteral("symbol"), scalar(market.symbol())},
        {QStringLiteral("exchange"), scalar(market.exchange())},
        {QStringLiteral("exchangeAlias"), scalar(market.exchangeAlias())},
        {QStringLiteral("volume"), scalar(market.volume())},
        {QStringLiteral("preVolume"), scalar(market.preVolume())},
        {QStringLiteral("lastPrice"), price(market.lastPrice())},
        {QStringLiteral("highPrice"), price(market.highPrice())},
        {QStringLiteral("lowPrice"), price(market.lowPrice())},
        {QStringLiteral("bidPrice"), price(market.bidPrice())},
        {QStringLiteral("askPrice"), price(market.askPrice())},
        {QStringLiteral("preLastPrice"), price(market.preLastPrice())},
        {QStringLiteral("preHighPrice"), price(market.preHighPrice())},
        {QStringLiteral("preLowPrice"), price(market.preLowPrice())},
        {QStringLiteral("preBidPrice"), price(market.preBidPrice())},
        {QStringLiteral("preAskPrice"), price(market.preAskPrice())},
    };
    // Only where the server sent one, so that a design-only server's
    // snapshot reads as before.
    if (DailyChange::hasOpen(market)) {
        members.append({QStringLiteral("openPrice"), price(market.openPrice())});
    }
    return members;
}

// Writes {"name": value, ...} with the given indentation, or on one line.
QByteArray object(const QList<QPair<QString, QByteArray>> &members, bool indented, int depth)
{
    if (members.isEmpty()) {
        return "{}";
    }
    const QByteArray inner = indented ? '\n' + QByteArray((depth + 1) * 2, ' ') : QByteArray();
    const QByteArray outer = indented ? '\n' + QByteArray(depth * 2, ' ') : QByteArray();
    QByteArray text = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        text += inner + quoted(members[i].first) + ": " + members[i].second;
        if (i + 1 < members.size()) {
            text += indented ? "," : ", ";
        }
    }
    return text + outer + '}';
}

} // namespace

CliCommand SnapshotCommand::command()
{
    return {QStringLiteral("snapshot"),
            QStringLiteral("Fetch the tickers once and print them as JSON."),
            [](const QStringList &arguments, CommandContext &) { return run(arguments); }};
}

QByteArray SnapshotCommand::toJson(const TickerSnapshot &snapshot, bool indented)
{
    QList<QPair<QString, QByteArray>> records;
    for (auto it = snapshot.records.cbegin(); it != snapshot.records.cend(); ++it) {
        records.append({it.key(), object(fields(it.value()), indented, 2)});
    }
    QList<QPair<QString, QByteArray>> members{
        {QStringLiteral("time"), scalar(snapshot.updateTime)},
        {QStringLiteral("records"), object(records, indented, 1)}};
    // Only where the server sent them, as the opening price.
    if (const std::optional<UsdCnyRate> &rate = snapshot.rate) {
        members.append({QStringLiteral("rate"),
                        rate->isKnown() ? object({{QStringLiteral("usdCny"), scalar(rate->usdCny)},
                                                  {QStringLiteral("date"), scalar(rate->date)},
                                                  {QStringLiteral("age"), scalar(rate->age)},
                                                  {QStringLiteral("stale"), flag(rate->stale)},
                                                  {QStringLiteral("fixed"), flag(rate->fixed)}},
                                                 indented, 1)
                                        : QByteArray("null")});
    }
    if (const std::optional<SourceCounts> &sources = snapshot.sources) {
        members.append({QStringLiteral("sources"),
                        object({{QStringLiteral("total"), QByteArray::number(sources->total)},
                                {QStringLiteral("failing"), QByteArray::number(sources->failing)},
                                {QStringLiteral("waiting"), QByteArray::number(sources->waiting)}},
                               indented, 1)});
    }
    return object(members, indented, 0);
}

int SnapshotCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Fetches the tickers once from the ticker server and prints the snapshot "
                       "as one JSON object: {\"time\": ..., \"records\": {\"<agent key>\": "
                       "{...}}}, every value as the server sent it. On a failed fetch prints "
                       "\"faild:<reason>\" on standard error and exits with 1."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption compact(QStringLiteral("compact"),
                                     QStringLiteral("Print the JSON on one line."));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Give up after this many seconds (default %1).")
                                         .arg(HttpClient::kDefaultDeadline.count() / 1000),
                                     QStringLiteral("seconds"));
    parser.addOptions({help, BaseUrlOption::option(), timeout, compact});

    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString why = parser.errorText().isEmpty()
                                ? QStringLiteral("Unexpected argument: %1")
                                      .arg(parser.positionalArguments().value(0))
                                : parser.errorText();
        std::fprintf(stderr, "tarvex-cli snapshot: %s\n", qPrintable(why));
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(CliCommand::helpText(parser, command().name)), stdout);
        return 0;
    }
    QString error;
    const std::optional<QUrl> baseUrl = BaseUrlOption::resolve(parser, &error);
    if (!baseUrl) {
        std::fprintf(stderr, "tarvex-cli snapshot: %s\n", qPrintable(error));
        return 2;
    }
    std::chrono::milliseconds deadline = HttpClient::kDefaultDeadline;
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 86400) {
            std::fprintf(stderr, "tarvex-cli snapshot: Not a number of seconds: %s\n",
                         qPrintable(parser.value(timeout)));
            return 2;
        }
        deadline = std::chrono::milliseconds(qint64(seconds * 1000));
    }

    TickerClient client(*baseUrl);
    client.httpClient().setDeadline(deadline);
    QEventLoop loop;
    int exitCode = 1;
    // The client has already written the "faild:" line to the diagnostic log (stderr).
    client.fetch(
        [&](const TickerSnapshot &snapshot) {
            const QByteArray text = toJson(snapshot, !parser.isSet(compact)) + '\n';
            const bool written = std::fwrite(text.constData(), 1, size_t(text.size()), stdout) ==
                                     size_t(text.size()) &&
                                 std::fflush(stdout) == 0;
            exitCode = written ? 0 : 1;
            loop.exit();
        },
        [&](const FetchError &) { loop.exit(); });
    loop.exec();
    return exitCode;
}
