#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Where requests go: an http(s) address with a host, or a unix domain socket
// written "unix:/path/to/socket", optionally followed by ":" and the path the
// requests resolve below ("unix:/run/tarvex/tickerd.sock:/api/"). Over a
// socket the requests name the host "localhost".
struct HttpBaseUrl
{
    // The address requests resolve against; it ends in "/".
    QUrl http;
    // The socket's path for a unix: address, else empty.
    QString socketPath;

    // Nothing for any other form (a relative socket path, no host, ftp:, ...).
    static std::optional<HttpBaseUrl> parse(const QUrl &url);
};
