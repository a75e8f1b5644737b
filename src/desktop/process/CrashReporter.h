#pragma once

#include <QString>

// On a fatal signal, writes a short report with a backtrace to standard
// error, then lets the signal take its default course (core dump and all).
// The API key identifies the build to a crash service; it is kept, never
// printed.
class CrashReporter
{
public:
    CrashReporter() = delete;

    // Installs the handlers once; later calls only return the first result.
    // False when the key is not 40 hexadecimal characters (the handlers are
    // installed all the same: a report on stderr needs no key).
    static bool start(const QString &apiKey);
    static bool isValidApiKey(const QString &apiKey);
    static bool isStarted();
};
