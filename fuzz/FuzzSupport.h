#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every harness shares: a property check that stops the run where
// libFuzzer (or the corpus replay) sees it, and silence for the warnings
// that hostile input is expected to cause.
namespace FuzzSupport {

[[noreturn]] inline void fail(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "property does not hold: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// The input as bytes of its own (libFuzzer's buffer is gone after the call).
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace FuzzSupport

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            FuzzSupport::fail(#condition, __FILE__, __LINE__);                                     \
        }                                                                                          \
    } while (false)
