#pragma once

#include <QStringList>
#include <QUrl>

// The curl command-line tool, as a witness: run against loopback servers in
// a given proxy and trust environment, what it reaches is what libcurl
// decides there, and so what HttpClient must reach.
class CurlTool
{
public:
    CurlTool() = delete;

    static bool isInstalled();
    // One GET of `url`, no ~/.curlrc, the assignments ("NAME=value") its only
    // proxy and trust environment; this thread's event loop keeps serving
    // meanwhile. False when it could not be run or did not end in time.
    static bool fetch(const QUrl &url, const QStringList &assignments);
};
