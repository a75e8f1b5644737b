#include "market/TickerValue.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr qint64 kIntMax = std::numeric_limits<qint64>::max();
constexpr qint64 kIntMin = std::numeric_limits<qint64>::min();
constexpr double kDoubleMax = std::numeric_limits<double>::max();

bool isBlank(QChar c)
{
    return c.isSpace();
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qint64 saturatedInteger(double number)
{
    if (std::isnan(number)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or past it saturates.
    if (number >= 9223372036854775808.0) {
        return kIntMax;
    }
    if (number <= -9223372036854775808.0) {
        return kIntMin;
    }
    return static_cast<qint64>(std::trunc(number));
}

double finiteOrSaturated(double number)
{
    if (std::isnan(number)) {
        return 0.0;
    }
    if (std::isinf(number)) {
        return number > 0 ? kDoubleMax : -kDoubleMax;
    }
    return number;
}

// The power of ten of the first significant digit of a decimal text that
// from_chars accepted ("123e4" gives 6, "0.05" gives -2), saturating.
qint64 decimalMagnitude(const std::string &text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    qint64 magnitude = 0;
    bool seen = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (seen || text[i] != '0') {
            magnitude += seen ? 1 : 0;
            seen = true;
        }
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (!seen) {
                --magnitude;
                seen = text[i] != '0';
            }
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        qint64 exponent = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            exponent = qMin<qint64>(exponent * 10 + (text[i] - '0'), qint64(1) << 40);
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

} // namespace

TickerValue TickerValue::flag(bool value)
{
    TickerValue result;
    result.m_flag = value;
    result.m_kind = Kind::Flag;
    return result;
}

bool TickerValue::operator==(const TickerValue &other) const
{
    if (m_kind != other.m_kind) {
        return false;
    }
    switch (m_kind) {
    case Kind::Absent:
        return true;
    case Kind::Text:
        return m_text == other.m_text;
    case Kind::Number:
        return m_number == other.m_number;
    case Kind::Flag:
        return m_flag == other.m_flag;
    }
    return false;
}

TickerValue TickerValue::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return TickerValue(value.toString());
    case QJsonValue::Double:
        return TickerValue(value.toDouble());
    case QJsonValue::Bool:
        return flag(value.toBool());
    default:
        return {};
    }
}

qint64 TickerValue::integerValueOfText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate toward the sign so that INT64_MIN is reachable.
    qint64 result = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        const int digit = text[i].unicode() - u'0';
        if (negative) {
            if (result < (kIntMin + digit) / 10) {
                return kIntMin;
            }
            result = result * 10 - digit;
        } else {
            if (result > (kIntMax - digit) / 10) {
                return kIntMax;
            }
            result = result * 10 + digit;
        }
    }
    return result;
}

bool TickerValue::startsWithNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
    }
    return i < text.size() && isDigit(text[i]);
}

double TickerValue::doubleValueOfText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) {
        ++i;
    }
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    qsizetype digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    qsizetype end = i;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            ++j;
        }
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j])) {
                ++j;
            }
            end = j;
        }
    }
    // from_chars takes no leading '+'.
    qsizetype from = start;
    if (text[from] == u'+') {
        ++from;
    }
    const std::string ascii = text.sliced(from, end - from).toLatin1().toStdString();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    Q_UNUSED(ptr);
    if (ec == std::errc::result_out_of_range) {
        // Overflow or underflow: the exponent's sign alone does not tell
        // ("1000...000e-5" is huge), the leading digit's place does.
        if (decimalMagnitude(ascii) < 0) {
            return 0.0;
        }
        return ascii.front() == '-' ? -kDoubleMax : kDoubleMax;
    }
    return finiteOrSaturated(value);
}

qint64 TickerValue::integerValue() const
{
    if (const auto *text = this->text()) {
        return integerValueOfText(*text);
    }
    if (const auto *number = this->number()) {
        return saturatedInteger(*number);
    }
    if (const auto *flag = this->flagValue()) {
        return *flag ? 1 : 0;
    }
    return 0;
}

double TickerValue::doubleValue() const
{
    if (const auto *text = this->text()) {
        return doubleValueOfText(*text);
    }
    if (const auto *number = this->number()) {
        return finiteOrSaturated(*number);
    }
    if (const auto *flag = this->flagValue()) {
        return *flag ? 1.0 : 0.0;
    }
    return 0.0;
}

QString TickerValue::toString() const
{
    if (const auto *text = this->text()) {
        return *text;
    }
    if (const auto *number = this->number()) {
        if (!std::isfinite(*number)) {
            return QString::number(*number);
        }
        return QString::number(*number, 'f', QLocale::FloatingPointShortest);
    }
    if (const auto *flag = this->flagValue()) {
        return *flag ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

QJsonValue TickerValue::toJson() const
{
    if (const auto *text = this->text()) {
        return *text;
    }
    if (const auto *number = this->number()) {
        return *number;
    }
    if (const auto *flag = this->flagValue()) {
        return *flag;
    }
    return QJsonValue(QJsonValue::Null);
}
