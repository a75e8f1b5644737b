#include "BaseUrlOption.h"

#include "TarvexConfig.h"
#include "market/TickerClient.h"

#include <QCommandLineParser>

namespace {

std::optional<QUrl> resolveWith(const QCommandLineParser &parser,
                                const TickerServerAddress::Choice *choice, QString *error,
                                bool *byDefault)
{
    const QString name = BaseUrlOption::option().names().first();
    const bool named = parser.isSet(name);
    const QUrl url = named ? QUrl(parser.value(name), QUrl::StrictMode) : choice->baseUrl;
    if (byDefault) {
        *byDefault = !named && choice->source != TickerServerAddress::Source::Environment;
    }
    if (!TickerClient::isUsableBaseUrl(url)) {
        *error = named ? QStringLiteral("Not an http:// address: %1").arg(parser.value(name))
                       : QStringLiteral("Not an http:// address: %1 (from $TARVEX_BASE_URL)")
                             .arg(url.toString());
        return std::nullopt;
    }
    return url;
}

} // namespace

QCommandLineOption BaseUrlOption::option()
{
    return QCommandLineOption(
        QStringLiteral("base-url"),
        QStringLiteral("Ticker server address: http(s)://host:port/, or unix:/path/to/socket "
                       "(unix:/path/to/socket:/path/ below a path) for a unix domain socket "
                       "(default: $TARVEX_BASE_URL, else "
                       "unix:$XDG_RUNTIME_DIR/tarvex/tickerd.sock where that socket is yours, "
                       "else %1).")
            .arg(QStringLiteral(TARVEX_BASE_URL)),
        QStringLiteral("url"));
}

std::optional<QUrl> BaseUrlOption::resolve(const QCommandLineParser &parser, QString *error,
                                           bool *byDefault)
{
    // Looked at (and a socket passed over logged) only when the option is not set.
    if (parser.isSet(option().names().first())) {
        const TickerServerAddress::Choice none;
        return resolveWith(parser, &none, error, byDefault);
    }
    const TickerServerAddress::Choice choice = TickerServerAddress::chooseForProcess();
    return resolveWith(parser, &choice, error, byDefault);
}

std::optional<QUrl> BaseUrlOption::resolve(const QCommandLineParser &parser,
                                           const TickerServerAddress::Inputs &inputs,
                                           QString *error, bool *byDefault)
{
    const TickerServerAddress::Choice choice = TickerServerAddress::choose(inputs);
    return resolveWith(parser, &choice, error, byDefault);
}
