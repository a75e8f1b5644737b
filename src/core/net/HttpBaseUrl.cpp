#include "net/HttpBaseUrl.h"

std::optional<HttpBaseUrl> HttpBaseUrl::parse(const QUrl &url)
{
    if (!url.isValid()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    HttpBaseUrl base;
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty()) {
            return std::nullopt;
        }
        // Credentials in the address are never sent, nor a fragment.
        base.http = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else if (scheme == u"unix") {
        if (!url.authority().isEmpty() || url.hasQuery() || url.hasFragment()) {
            return std::nullopt;
        }
        const QString path = url.path(QUrl::FullyDecoded);
        const qsizetype colon = path.indexOf(u':');
        base.socketPath = colon < 0 ? path : path.left(colon);
        const QString below = colon < 0 ? QStringLiteral("/") : path.mid(colon + 1);
        if (!base.socketPath.startsWith(u'/') || base.socketPath.size() < 2 ||
            base.socketPath.contains(QChar(0)) || !below.startsWith(u'/')) {
            return std::nullopt;
        }
        base.http.setScheme(QStringLiteral("http"));
        base.http.setHost(QStringLiteral("localhost"));
        base.http.setPath(below);
        if (!base.http.isValid()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Paths resolve below the base, so it must end in "/".
    if (!base.http.path().endsWith(u'/')) {
        base.http.setPath(base.http.path() + u'/');
    }
    return base;
}
