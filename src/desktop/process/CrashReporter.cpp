#include "process/CrashReporter.h"

#include "TarvexConfig.h"

#include <array>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace {

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The handler runs on its own stack, so a stack overflow can be reported.
alignas(16) char g_alternateStack[64 * 1024];
std::atomic<bool> g_started{false};
std::atomic<bool> g_keyValid{false};
std::atomic<bool> g_reporting{false};

// Only async-signal-safe calls from here on: write(2), no allocation.
void writeText(const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= size_t(n);
    }
}

void writeNumber(int value)
{
    char buffer[16];
    char *end = buffer + sizeof buffer;
    char *p = end;
    *--p = '\0';
    unsigned magnitude = value < 0 ? unsigned(-(value + 1)) + 1 : unsigned(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && p > buffer + 1);
    if (value < 0) {
        *--p = '-';
    }
    writeText(p);
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "signal";
    }
}

void onFatalSignal(int signal, siginfo_t *, void *)
{
    // A second fault while reporting goes straight to the default action.
    if (!g_reporting.exchange(true)) {
        writeText("\nTarvex " TARVEX_VERSION " (" TARVEX_BUILD_NUMBER ") crashed: ");
        writeText(signalName(signal));
        writeText(" (");
        writeNumber(signal);
        writeText(") in process ");
        writeNumber(int(::getpid()));
        writeText("\nBacktrace:\n");
        void *frames[64];
        const int count = ::backtrace(frames, int(std::size(frames)));
        ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
        writeText("End of crash report.\n");
    }
    // SA_RESETHAND restored the default; re-raise so the exit status and any
    // core dump tell the truth.
    ::raise(signal);
}

} // namespace

bool CrashReporter::isValidApiKey(const QString &apiKey)
{
    if (apiKey.size() != 40) {
        return false;
    }
    for (const QChar c : apiKey) {
        if (!std::isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x')) {
            return false;
        }
    }
    return true;
}

bool CrashReporter::isStarted()
{
    return g_started.load();
}

bool CrashReporter::start(const QString &apiKey)
{
    if (g_started.exchange(true)) {
        return g_keyValid.load();
    }
    g_keyValid = isValidApiKey(apiKey);

    // backtrace() loads its unwinder on first use, which allocates: do that
    // now, not inside the handler.
    void *warmUp[1];
    ::backtrace(warmUp, 1);

    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action
    {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    return g_keyValid.load();
}
