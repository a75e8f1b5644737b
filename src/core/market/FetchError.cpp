#include "market/FetchError.h"

#include <algorithm>
#include <limits>

std::optional<std::chrono::seconds> FetchError::retryAfterFrom(const QByteArray &value,
                                                               const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // delay-seconds: digits only, no sign.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qlonglong seconds = text.toLongLong(&ok);
        if (!ok) {
            return std::chrono::seconds(std::numeric_limits<qint32>::max());
        }
        return std::chrono::seconds(seconds);
    }
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT". Qt reads it as RFC 2822
    // once the zone is written as an offset.
    QString date = QString::fromLatin1(text);
    if (date.endsWith(u" GMT")) {
        date.chop(3);
        date += u"+0000";
    }
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!when.isValid()) {
        return std::nullopt;
    }
    return std::chrono::seconds(std::max<qint64>(0, now.secsTo(when)));
}
