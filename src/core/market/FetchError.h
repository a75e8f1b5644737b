#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>

// Why a fetch of the ticker document gave no snapshot: the reason as the
// "faild:" line gives it, the HTTP status of an error reply, and how long
// that reply asked us to wait.
struct FetchError
{
    QString reason;
    // The status of the reply that failed; 0 when none came, or when a whole
    // 2xx reply held no ticker document.
    int status = 0;
    // From the reply's Retry-After (seconds, or an HTTP date); empty when it
    // sent none or none that reads.
    std::optional<std::chrono::seconds> retryAfter;

    // A Retry-After value as sent, read at `now`: a date in the past is 0 s.
    static std::optional<std::chrono::seconds> retryAfterFrom(const QByteArray &value,
                                                              const QDateTime &now);
};

Q_DECLARE_METATYPE(FetchError)
