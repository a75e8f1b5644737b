#include "market/TickerDocumentReader.h"

#include <QJsonValue>
#include <bitset>
#include <charconv>
#include <cstring>

namespace {

using Error = QJsonParseError::ParseError;
using Member = TickerDocumentMember;

// As deep as QJsonDocument goes: one more container and it refuses the body.
constexpr int kMaxDepth = 1024;
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whether a byte ends a run of plain ASCII inside a string.
bool endsPlainRun(char c)
{
    return c == '"' || c == '\\' || uchar(c) >= 0x80;
}

} // namespace

TickerDocumentReader::TickerDocumentReader(QByteArrayView body)
    : m_begin(body.data())
    , m_pos(body.data())
    , m_end(body.data() + body.size())
{}

TickerDocumentReader::Result TickerDocumentReader::read(QByteArrayView body)
{
    TickerDocumentReader reader(body);
    Result result;
    TickerSnapshot snapshot;
    bool isObject = false;
    bool ok = true;
    // Qt skips a byte order mark only when something follows it.
    if (body.size() > 3 && std::memcmp(body.data(), "\xef\xbb\xbf", 3) == 0) {
        reader.m_pos += 3;
    }
    reader.eatSpace();
    if (reader.atEnd()) {
        ok = reader.fail(Error::IllegalValue);
    } else {
        const char c = *reader.m_pos++;
        if (c == '{') {
            isObject = true;
            ok = reader.readTop(&snapshot);
        } else if (c == '[') {
            // Only to refuse it the way Qt would.
            --reader.m_pos;
            ok = reader.skipValue(0);
        } else {
            ok = reader.fail(Error::IllegalValue);
        }
    }
    if (ok) {
        reader.eatSpace();
        if (!reader.atEnd()) {
            ok = reader.fail(Error::GarbageAtEnd);
        }
    }
    if (!ok) {
        result.error = reader.m_error;
        result.errorOffset = reader.m_errorOffset;
    } else if (isObject) {
        result.snapshot = std::move(snapshot);
    }
    return result;
}

bool TickerDocumentReader::failAt(QJsonParseError::ParseError error, const char *at)
{
    m_error = error;
    m_errorOffset = at - m_begin;
    return false;
}

bool TickerDocumentReader::readTop(TickerSnapshot *snapshot)
{
    bool more = false;
    if (!openContainer(1, '}', &more)) {
        return false;
    }
    for (bool afterComma = false; more; afterComma = true) {
        const Member *member = nullptr;
        if (!objectMember(afterComma, &member)) {
            return false;
        }
        bool ok = true;
        if (member == Member::time) {
            ok = readScalar(1, &snapshot->updateTime);
        } else if (member == Member::tickers) {
            // A repeated member replaces the earlier one, as in a QJsonObject.
            snapshot->records.clear();
            if (*m_pos == '[') {
                ++m_pos;
                ok = readTickers(&snapshot->records);
            } else {
                ok = skipValue(1);
            }
        } else {
            ok = skipValue(1);
        }
        if (!ok || !objectNext(&more)) {
            return false;
        }
    }
    return true;
}

bool TickerDocumentReader::readTickers(MarketQuoteMap *records)
{
    bool more = false;
    if (!openContainer(2, ']', &more)) {
        return false;
    }
    while (more) {
        bool ok = true;
        if (*m_pos == '{') {
            ++m_pos;
            ok = readEntry(records);
        } else {
            ok = skipValue(2);
        }
        if (!ok || !arrayNext(&more)) {
            return false;
        }
    }
    return true;
}

bool TickerDocumentReader::readEntry(MarketQuoteMap *records)
{
    bool more = false;
    if (!openContainer(3, '}', &more)) {
        return false;
    }
    MarketQuote market;
    bool askIsObject = false;
    for (bool afterComma = false; more; afterComma = true) {
        const Member *member = nullptr;
        if (!objectMember(afterComma, &member)) {
            return false;
        }
        bool ok = true;
        if (member && member->value) {
            ok = readScalar(3, &(market.*member->value)());
        } else if (member && member->price) {
            // Any other value makes an empty price.
            Price &price = (market.*member->price)();
            price = Price();
            const bool isObject = *m_pos == '{';
            if (member == Member::ask) {
                askIsObject = isObject;
            }
            if (isObject) {
                ++m_pos;
                ok = readPrice(&price);
            } else {
                ok = skipValue(3);
            }
        } else {
            ok = skipValue(3);
        }
        if (!ok || !objectNext(&more)) {
            return false;
        }
    }
    // Only "ask" is tested; entries missing other prices are still taken.
    if (askIsObject && !market.exchangeAlias().isAbsent()) {
        // The last entry for a key wins.
        const QString key = market.exchangeAlias().toString();
        (*records)[key] = std::move(market);
    }
    return true;
}

bool TickerDocumentReader::readPrice(Price *price)
{
    bool more = false;
    if (!openContainer(4, '}', &more)) {
        return false;
    }
    for (bool afterComma = false; more; afterComma = true) {
        const Member *member = nullptr;
        if (!objectMember(afterComma, &member)) {
            return false;
        }
        bool ok = true;
        if (member == Member::usd || member == Member::cny) {
            TickerValue value;
            ok = readScalar(4, &value);
            if (member == Member::usd) {
                price->setUsd(value);
            } else {
                price->setCny(value);
            }
        } else {
            ok = skipValue(4);
        }
        if (!ok || !objectNext(&more)) {
            return false;
        }
    }
    return true;
}

// A member read as TickerValue::fromJson would: strings, numbers and booleans
// kept, anything else absent.
bool TickerDocumentReader::readScalar(int depth, TickerValue *value)
{
    switch (*m_pos) {
    case '"': {
        ++m_pos;
        QString text;
        if (!readString(&text)) {
            return false;
        }
        *value = TickerValue(text);
        return true;
    }
    case 't':
    case 'f': {
        const bool flag = *m_pos++ == 't';
        if (!(flag ? readLiteral("rue", 3) : readLiteral("alse", 4))) {
            return false;
        }
        *value = TickerValue::fromJson(QJsonValue(flag));
        return true;
    }
    case 'n':
    case '[':
    case '{':
    case ']':
    case '}':
    case ',':
        *value = TickerValue();
        return skipValue(depth);
    default: {
        double number = 0;
        if (!readNumber(&number)) {
            return false;
        }
        *value = TickerValue(number);
        return true;
    }
    }
}

// Checks one value and passes over it. Iterative, so a hostile nesting costs
// a bit per level rather than a stack frame.
bool TickerDocumentReader::skipValue(int depth)
{
    if (*m_pos != '[' && *m_pos != '{') {
        return skipScalar();
    }
    std::bitset<kMaxDepth + 1> isObject;
    int level = 0;
    for (;;) {
        const char c = *m_pos;
        if (c == '[' || c == '{') {
            ++m_pos;
            bool more = false;
            if (!openContainer(depth + level + 1, c == '{' ? '}' : ']', &more)) {
                return false;
            }
            if (more) {
                isObject[size_t(level++)] = c == '{';
                if (c == '{' && !objectMember(false, nullptr)) {
                    return false;
                }
                continue;
            }
        } else if (!skipScalar()) {
            return false;
        }
        // The value is done: close what it ends, up to a container that goes on.
        bool more = false;
        while (level > 0 && !more) {
            if (isObject[size_t(level - 1)]) {
                if (!objectNext(&more) || (more && !objectMember(true, nullptr))) {
                    return false;
                }
            } else if (!arrayNext(&more)) {
                return false;
            }
            if (!more) {
                --level;
            }
        }
        if (level == 0) {
            return true;
        }
    }
}

// Any value but a container, checked and passed over.
bool TickerDocumentReader::skipScalar()
{
    switch (*m_pos++) {
    case '"':
        return readString(nullptr);
    case 't':
        return readLiteral("rue", 3);
    case 'f':
        return readLiteral("alse", 4);
    case 'n':
        return readLiteral("ull", 3);
    case ']':
    case '}':
        return fail(Error::MissingObject);
    case ',':
        return fail(Error::IllegalValue);
    default:
        --m_pos;
        return readNumber(nullptr);
    }
}

// After the opening bracket: whether the container holds anything. On true
// with *more, the reader stands on the first member or element.
bool TickerDocumentReader::openContainer(int depth, char close, bool *more)
{
    const Error unterminated = close == '}' ? Error::UnterminatedObject : Error::UnterminatedArray;
    if (depth > kMaxDepth) {
        return fail(Error::DeepNesting);
    }
    eatSpace();
    if (atEnd()) {
        return fail(unterminated);
    }
    *more = *m_pos != close;
    if (!*more) {
        ++m_pos;
    }
    return true;
}

// A member's name and separator; the reader then stands on its value.
bool TickerDocumentReader::objectMember(bool afterComma, const Member **name)
{
    const char c = *m_pos++;
    if (c != '"') {
        return fail(afterComma && c == '}' ? Error::MissingObject : Error::UnterminatedObject);
    }
    if (!readName(name)) {
        return false;
    }
    eatSpace();
    if (atEnd() || *m_pos++ != ':') {
        return fail(Error::MissingNameSeparator);
    }
    eatSpace();
    if (atEnd()) {
        return fail(Error::UnterminatedObject);
    }
    return true;
}

bool TickerDocumentReader::objectNext(bool *more)
{
    eatSpace();
    if (atEnd()) {
        return fail(Error::UnterminatedObject);
    }
    const char c = *m_pos++;
    if (c == '}') {
        *more = false;
        return true;
    }
    if (c != ',') {
        return fail(Error::UnterminatedObject);
    }
    eatSpace();
    if (atEnd()) {
        return fail(Error::UnterminatedObject);
    }
    *more = true;
    return true;
}

bool TickerDocumentReader::arrayNext(bool *more)
{
    eatSpace();
    if (atEnd()) {
        return fail(Error::UnterminatedArray);
    }
    const char c = *m_pos++;
    if (c == ']') {
        *more = false;
        return true;
    }
    eatSpace();
    if (atEnd()) {
        return fail(Error::UnterminatedArray);
    }
    if (c != ',') {
        return fail(Error::MissingValueSeparator);
    }
    *more = true;
    return true;
}

// A member name, after its opening quote, told apart from the known ones
// without building it; null only checks it.
bool TickerDocumentReader::readName(const Member **name)
{
    const char *start = m_pos;
    const char *p = m_pos;
    while (p < m_end && !endsPlainRun(*p)) {
        ++p;
    }
    if (p < m_end && *p == '"') {
        m_pos = p + 1;
        if (atEnd()) {
            return fail(Error::UnterminatedString);
        }
        if (name) {
            *name = Member::named(start, p - start);
        }
        return true;
    }
    // Escapes or non-ASCII: decode into a few units, enough for any known name.
    char16_t units[Member::kLongestName];
    qsizetype length = 0;
    if (!decodeString(name ? units : nullptr, Member::kLongestName, &length)) {
        return false;
    }
    if (name) {
        *name = nullptr;
        char ascii[Member::kLongestName];
        if (length <= Member::kLongestName) {
            qsizetype i = 0;
            for (; i < length && units[i] < 0x80; ++i) {
                ascii[i] = char(units[i]);
            }
            if (i == length) {
                *name = Member::named(ascii, length);
            }
        }
    }
    return true;
}

// A string value after its opening quote; null only checks it.
bool TickerDocumentReader::readString(QString *text)
{
    const char *start = m_pos;
    const char *p = m_pos;
    while (p < m_end && !endsPlainRun(*p)) {
        ++p;
    }
    if (p < m_end && *p == '"') {
        m_pos = p + 1;
        if (atEnd()) {
            return fail(Error::UnterminatedString);
        }
        if (text) {
            *text = QString::fromLatin1(start, p - start);
        }
        return true;
    }
    if (!text) {
        qsizetype length = 0;
        return decodeString(nullptr, 0, &length);
    }
    // No more UTF-16 units than bytes up to the closing quote.
    const char *close = p;
    while (close < m_end && *close != '"') {
        close += *close == '\\' && m_end - close > 1 ? 2 : 1;
    }
    const qsizetype bound = close - start;
    QString decoded(bound, Qt::Uninitialized);
    qsizetype length = 0;
    if (!decodeString(reinterpret_cast<char16_t *>(decoded.data()), bound, &length)) {
        return false;
    }
    decoded.truncate(length);
    *text = std::move(decoded);
    return true;
}

// The general string reader, after the opening quote: writes the first
// `capacity` UTF-16 units to `out` (when given) and counts them all. UTF-8 is
// taken strictly; a backslash before any other byte stands for that byte as a
// Latin-1 character, and \u escapes are kept as given, lone surrogates included.
bool TickerDocumentReader::decodeString(char16_t *out, qsizetype capacity, qsizetype *length)
{
    qsizetype n = 0;
    bool escaped = false;
    auto put = [out, capacity, &n](char16_t unit) {
        if (out && n < capacity) {
            out[n] = unit;
        }
        ++n;
    };
    for (;;) {
        if (atEnd()) {
            // Qt counts one past the end here.
            failAt(Error::UnterminatedString, m_end);
            ++m_errorOffset;
            return false;
        }
        const uchar b = uchar(*m_pos++);
        if (b == '"') {
            break;
        }
        if (b == '\\') {
            // Qt names a backslash that ends the body by whether it came after
            // another escape.
            if (atEnd()) {
                return fail(escaped ? Error::IllegalEscapeSequence : Error::UnterminatedString);
            }
            escaped = true;
            const uchar e = uchar(*m_pos++);
            switch (e) {
            case 'b':
                put(u'\b');
                break;
            case 'f':
                put(u'\f');
                break;
            case 'n':
                put(u'\n');
                break;
            case 'r':
                put(u'\r');
                break;
            case 't':
                put(u'\t');
                break;
            case 'u': {
                // Qt wants the four digits' room before it reads them.
                if (m_end - m_pos < 4) {
                    return fail(Error::IllegalEscapeSequence);
                }
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(*m_pos);
                    if (digit < 0) {
                        return fail(Error::IllegalEscapeSequence);
                    }
                    unit = char16_t(unit << 4 | digit);
                    ++m_pos;
                }
                put(unit);
                break;
            }
            default:
                put(char16_t(e));
                break;
            }
            continue;
        }
        if (b < 0x80) {
            put(char16_t(b));
            continue;
        }
        const char *lead = m_pos - 1;
        int following = 0;
        char32_t point = 0;
        uchar low = 0x80;
        uchar high = 0xbf;
        if (b >= 0xc2 && b <= 0xdf) {
            following = 1;
            point = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            following = 2;
            point = b & 0x0f;
            low = b == 0xe0 ? 0xa0 : 0x80;
            high = b == 0xed ? 0x9f : 0xbf;
        } else if (b >= 0xf0 && b <= 0xf4) {
            following = 3;
            point = b & 0x07;
            low = b == 0xf0 ? 0x90 : 0x80;
            high = b == 0xf4 ? 0x8f : 0xbf;
        } else {
            return failAt(Error::IllegalUTF8String, lead);
        }
        for (int i = 0; i < following; ++i) {
            const uchar c = atEnd() ? 0 : uchar(*m_pos);
            if (c < low || c > high) {
                return failAt(Error::IllegalUTF8String, lead);
            }
            point = point << 6 | (c & 0x3f);
            low = 0x80;
            high = 0xbf;
            ++m_pos;
        }
        if (point >= 0x10000) {
            put(char16_t(0xd800 + ((point - 0x10000) >> 10)));
            put(char16_t(0xdc00 + (point & 0x3ff)));
        } else {
            put(char16_t(point));
        }
    }
    if (atEnd()) {
        return fail(Error::UnterminatedString);
    }
    *length = n;
    return true;
}

// A number from its first character. Qt's grammar is looser than JSON's
// ("1.", ".5" and "-.5" are numbers; a leading zero ends one), and it refuses
// what does not fit a double, overflow or underflow to zero alike.
bool TickerDocumentReader::readNumber(double *number)
{
    const char *start = m_pos;
    const char *p = m_pos;
    const char *end = m_end;
    const bool negative = p < end && *p == '-';
    p += negative;
    // The digits, while they fit exactly in a double's mantissa.
    quint64 digits = 0;
    qsizetype integerDigits = 0;
    if (p < end && *p == '0') {
        ++p;
        integerDigits = 1;
    } else {
        for (; p < end && isDigit(*p); ++p, ++integerDigits) {
            digits = digits * 10 + quint64(*p - '0');
        }
    }
    qsizetype fractionDigits = 0;
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p, ++fractionDigits) {
            digits = digits * 10 + quint64(*p - '0');
        }
    }
    bool exponent = false;
    qsizetype exponentDigits = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        exponent = true;
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        for (; p < end && isDigit(*p); ++p) {
            ++exponentDigits;
        }
    }
    m_pos = p;
    if (atEnd()) {
        return fail(Error::TerminationByNumber);
    }
    if (integerDigits + fractionDigits == 0 || (exponent && exponentDigits == 0)) {
        return fail(Error::IllegalNumber);
    }
    if (!exponent && integerDigits + fractionDigits <= 15) {
        // Exact digits over an exact power of ten: one rounding, the same
        // double from_chars gives. Qt keeps a zero as the integer 0, so no
        // negative zero.
        if (number) {
            const double value = double(digits) / kPowersOfTen[fractionDigits];
            *number = negative && digits != 0 ? -value : value;
        }
        return true;
    }
    // Without an exponent and with this few digits it is in range for sure.
    if (!number && !exponent && integerDigits <= 300 && fractionDigits <= 300) {
        return true;
    }
    double value = 0;
    const auto [last, code] = std::from_chars(start, m_pos, value);
    if (code != std::errc() || last != m_pos) {
        return fail(Error::IllegalNumber);
    }
    if (number) {
        *number = value == 0 ? 0.0 : value;
    }
    return true;
}

// The rest of true, false or null after its first letter. Qt wants one more
// byte after the word before it looks at it.
bool TickerDocumentReader::readLiteral(const char *rest, qsizetype length)
{
    if (m_end - m_pos < length + 1) {
        return fail(Error::IllegalValue);
    }
    for (qsizetype i = 0; i < length; ++i) {
        if (*m_pos++ != rest[i]) {
            return fail(Error::IllegalValue);
        }
    }
    return true;
}
