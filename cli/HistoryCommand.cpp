#include "HistoryCommand.h"

#include "BaseUrlOption.h"
#include "TerminalOutput.h"
#include "market/HistoryClient.h"
#include "market/MarketCatalogue.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <charconv>
#include <cmath>

namespace {

// The shortest text that reads back as the same number; empty for none.
QString number(double value)
{
    if (std::isnan(value)) {
        return {};
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

QString shown(double value, const QString &sign)
{
    return std::isnan(value) ? QStringLiteral("—") : sign + number(value);
}

QJsonValue jsonPrice(double value)
{
    return std::isnan(value) ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

} // namespace

QString HistoryCommand::render(const QString &market, const PriceHistoryReply &reply, Format format)
{
    const PriceSeries series = reply.markets.value(market);
    QString text;
    if (format == Format::Json) {
        QJsonArray times;
        QJsonArray usd;
        QJsonArray cny;
        for (qsizetype i = 0; i < series.size(); ++i) {
            times.append(series.times[i]);
            usd.append(jsonPrice(series.usd[i]));
            cny.append(jsonPrice(series.cny[i]));
        }
        const QJsonObject object{{QStringLiteral("market"), market},
                                 {QStringLiteral("range"), reply.range},
                                 {QStringLiteral("resolution"), reply.resolution},
                                 {QStringLiteral("time"), times},
                                 {QStringLiteral("usd"), usd},
                                 {QStringLiteral("cny"), cny}};
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
    }
    if (format == Format::Csv) {
        text += QStringLiteral("time,unix,usd,cny\n");
    }
    for (qsizetype i = 0; i < series.size(); ++i) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(series.times[i], QTimeZone::utc());
        if (format == Format::Csv) {
            text += at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")) + u',' +
                    QString::number(series.times[i]) + u',' + number(series.usd[i]) + u',' +
                    number(series.cny[i]) + u'\n';
        } else {
            text += at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                    QStringLiteral("  ") +
                    TerminalOutput::pad(shown(series.usd[i], QStringLiteral("$")), 14, true) +
                    QStringLiteral("  ") +
                    TerminalOutput::pad(shown(series.cny[i], QStringLiteral("￥")), 15, true) +
                    u'\n';
        }
    }
    return text;
}

CliCommand HistoryCommand::command()
{
    return {QStringLiteral("history"),
            QStringLiteral("Print a market's price history, as the ticker server keeps it."),
            [](const QStringList &arguments, CommandContext &context) {
                return run(arguments, context);
            }};
}

int HistoryCommand::run(const QStringList &arguments, CommandContext &, FILE *out)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The prices the ticker server served for MARKET (a key such as okcoin_ltc): every poll\n"
        "of the last 24 hours, or one point per five minutes over 7 or 30 days. A server\n"
        "that keeps no history says so, and the exit code is 1."));
    parser.addPositionalArgument(QStringLiteral("MARKET"), QStringLiteral("The market's key."));
    const QCommandLineOption range(QStringLiteral("range"),
                                   QStringLiteral("24h (the default), 7d or 30d."),
                                   QStringLiteral("range"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print the series as one JSON object."));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Print CSV: time (UTC),unix,usd,cny."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOptions({range, json, csv, BaseUrlOption::option(), help});
    const QString name = arguments.value(0);
    const auto refuse = [&](const QString &why) {
        std::fprintf(stderr, "tarvex-cli %s: %s\n", qPrintable(name), qPrintable(why));
        return 2;
    };
    if (!parser.parse(arguments)) {
        return refuse(parser.errorText());
    }
    if (parser.isSet(help)) {
        QString text = CliCommand::helpText(parser, name);
        text.replace(QStringLiteral("[options]"), QStringLiteral("[options] MARKET"));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        return refuse(positional.isEmpty()
                          ? QStringLiteral("Which market? (one of: %1)")
                                .arg(MarketCatalogue::marketKeys().join(QStringLiteral(", ")))
                          : QStringLiteral("Unexpected argument: %1").arg(positional[1]));
    }
    const QString market = positional.first();
    if (!MarketCatalogue::namesByKey().contains(market)) {
        return refuse(QStringLiteral("Unknown market: %1 (one of: %2)")
                          .arg(market, MarketCatalogue::marketKeys().join(QStringLiteral(", "))));
    }
    const QString span = parser.isSet(range) ? parser.value(range) : QStringLiteral("24h");
    if (!HistoryClient::isRange(span)) {
        return refuse(QStringLiteral("Unknown range: %1 (24h, 7d or 30d)").arg(span));
    }
    if (parser.isSet(json) && parser.isSet(csv)) {
        return refuse(QStringLiteral("--json and --csv disagree"));
    }
    const Format format = parser.isSet(json)  ? Format::Json
                          : parser.isSet(csv) ? Format::Csv
                                              : Format::Plain;
    QString error;
    const std::optional<QUrl> baseUrl = BaseUrlOption::resolve(parser, &error);
    if (!baseUrl) {
        return refuse(error);
    }

    HistoryClient client(*baseUrl);
    QEventLoop loop;
    int exitCode = 1;
    client.fetch(
        {market}, span,
        [&](const PriceHistoryReply &reply) {
            TerminalOutput(out).write(render(market, reply, format));
            exitCode = 0;
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        },
        [&](const HistoryClient::Failure &failure) {
            const QString why = failure.noHistory ? HistoryClient::noHistoryText()
                                                  : QStringLiteral("faild:") + failure.error.reason;
            std::fprintf(stderr, "%s\n", qPrintable(TerminalOutput::visible(why)));
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
    loop.exec();
    std::fflush(out);
    return exitCode;
}
