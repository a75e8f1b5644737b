#include "BaseUrlOption.h"

#include "market/TickerClient.h"

#include <QCommandLineParser>

QCommandLineOption BaseUrlOption::option()
{
    return QCommandLineOption(
        QStringLiteral("base-url"),
        QStringLiteral("Ticker server address: http(s)://host:port/, or unix:/path/to/socket "
                       "(unix:/path/to/socket:/path/ below a path) for a unix domain socket "
                       "(default: $TARVEX_BASE_URL, else %1).")
            .arg(TickerClient::defaultBaseUrl().toDisplayString()),
        QStringLiteral("url"));
}

std::optional<QUrl> BaseUrlOption::resolve(const QCommandLineParser &parser, QString *error)
{
    const QString name = option().names().first();
    const QUrl url = parser.isSet(name) ? QUrl(parser.value(name), QUrl::StrictMode)
                                        : TickerClient::defaultBaseUrl();
    if (!TickerClient::isUsableBaseUrl(url)) {
        *error = parser.isSet(name)
                     ? QStringLiteral("Not an http:// address: %1").arg(parser.value(name))
                     : QStringLiteral("Not an http:// address: %1 (from $TARVEX_BASE_URL)")
                           .arg(url.toString());
        return std::nullopt;
    }
    return url;
}
