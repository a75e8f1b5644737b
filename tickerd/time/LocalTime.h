#pragma once

#include <QDateTime>
#include <QString>

// Local wall-clock time as text, for the log and the ticker document, without
// a time-zone lookup at every call (each one re-reads /etc/localtime): the
// zone's offset is looked up once a quarter hour, since no zone changes its
// offset but on a quarter hour. Any thread may call these.
class LocalTime
{
public:
    // "2026-12-18 09:30:00"
    static QString documentText(const QDateTime &at);
    // "2026-12-18T09:30:00"
    static QString logText(const QDateTime &at);
    // logText of now, made once a second.
    static QString logTextNow();

private:
    static QDateTime local(const QDateTime &at);
};
