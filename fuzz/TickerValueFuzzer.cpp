// The two readings of a ticker value. On ASCII text they agree with the C
// library (strtoll, and strtod wherever strtod reads a decimal number; it
// also reads hexadecimal, "inf" and "nan", which the readings do not); out of
// range they saturate; on any text and any number they are finite.
#include "FuzzSupport.h"
#include "market/TickerValue.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isAsciiWithoutNul(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Where strtod would read something other than a decimal number.
bool strtodReadsNonDecimal(const std::string &text, const char *end)
{
    for (const char *p = text.c_str(); p < end; ++p) {
        switch (*p) {
        case 'x':
        case 'X':
        case 'i':
        case 'I':
        case 'n':
        case 'N':
            return true;
        default:
            break;
        }
    }
    return false;
}

void checkAgainstLibc(const QByteArray &bytes)
{
    const std::string text = bytes.toStdString();
    const QString qtext = QString::fromLatin1(bytes);

    errno = 0;
    const long long expectedInteger = std::strtoll(text.c_str(), nullptr, 10);
    FUZZ_CHECK(TickerValue::integerValueOfText(qtext) == expectedInteger);
    FUZZ_CHECK(TickerValue(qtext).integerValue() == expectedInteger);

    char *end = nullptr;
    errno = 0;
    double expected = std::strtod(text.c_str(), &end);
    const bool outOfRange = errno == ERANGE;
    const double reading = TickerValue::doubleValueOfText(qtext);
    if (strtodReadsNonDecimal(text, end)) {
        return;
    }
    if (outOfRange && std::isinf(expected)) {
        expected = expected > 0 ? DBL_MAX : -DBL_MAX;
    }
    // Below the smallest normal number strtod may round differently from
    // the exact decimal reading; both must still be tiny.
    if (outOfRange && std::fabs(expected) < DBL_MIN) {
        FUZZ_CHECK(std::fabs(reading) < DBL_MIN);
        return;
    }
    FUZZ_CHECK(reading == expected);
    FUZZ_CHECK(TickerValue(qtext).doubleValue() == expected);
}

void checkNumber(const uint8_t *data, size_t size)
{
    if (size < sizeof(double)) {
        return;
    }
    double number = 0;
    std::memcpy(&number, data, sizeof number);
    const TickerValue value(number);
    FUZZ_CHECK(std::isfinite(value.doubleValue()));
    if (std::isfinite(number)) {
        FUZZ_CHECK(value.doubleValue() == number);
    }
    const qint64 whole = value.integerValue();
    if (std::isnan(number)) {
        FUZZ_CHECK(whole == 0);
    } else if (number >= 0x1p63) {
        FUZZ_CHECK(whole == LLONG_MAX);
    } else if (number <= -0x1p63) {
        FUZZ_CHECK(whole == LLONG_MIN);
    } else {
        FUZZ_CHECK(whole == qint64(std::trunc(number)));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    // The readings use "." whatever the locale; the C library is asked in "C".
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    if (isAsciiWithoutNul(bytes)) {
        checkAgainstLibc(bytes);
    }
    // Any text, as UTF-8 and as UTF-16: finite, and the same through a value.
    const QString utf8 = QString::fromUtf8(bytes);
    const QString utf16 =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    for (const QString &text : {utf8, utf16}) {
        const double reading = TickerValue::doubleValueOfText(text);
        FUZZ_CHECK(std::isfinite(reading));
        FUZZ_CHECK(TickerValue(text).doubleValue() == reading);
        FUZZ_CHECK(TickerValue(text).integerValue() == TickerValue::integerValueOfText(text));
    }
    checkNumber(data, size);
    return 0;
}
