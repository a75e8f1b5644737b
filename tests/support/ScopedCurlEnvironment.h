#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <optional>

// The environment libcurl and the curl tool read for proxies and trust
// (http_proxy, HTTPS_PROXY, NO_PROXY, CURL_CA_BUNDLE, ...), set in this
// process for the object's life: the given "NAME=value" assignments, every
// other such variable unset. The previous values come back after.
class ScopedCurlEnvironment
{
public:
    // Every variable of that kind, each case libcurl or the tool may read.
    static const QStringList &names();

    explicit ScopedCurlEnvironment(const QStringList &assignments = {});
    ~ScopedCurlEnvironment();
    ScopedCurlEnvironment(const ScopedCurlEnvironment &) = delete;
    ScopedCurlEnvironment &operator=(const ScopedCurlEnvironment &) = delete;

private:
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};
