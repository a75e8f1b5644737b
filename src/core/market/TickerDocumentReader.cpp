#include "market/TickerDocumentReader.h"

#include "market/JsonWorkspace.h"
#include "market/RecordsInKeyOrder.h"
#include "market/SharedTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

static_assert(TickerDocumentReader::kPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

// Past this size, and four times the document at hand, the parser's buffers
// are let go (JsonWorkspace).
constexpr std::size_t kAlwaysKept = 1 << 20;

// A member's name, told apart by its length and first sixteen bytes: the
// longest name we read has fourteen.
struct Name
{
    std::size_t length = 0;
    quint64 head = 0;
    quint64 tail = 0;

    constexpr Name() = default;
    constexpr Name(std::string_view text)
        : length(text.size())
    {
        for (std::size_t i = 0; i < text.size() && i < 16; ++i) {
            (i < 8 ? head : tail) |= quint64(uchar(text[i])) << (8 * (i % 8));
        }
    }

    // A name at `text`, where sixteen bytes may be read whatever its length.
    static Name at(const char *text, std::size_t length)
    {
        Name name;
        name.length = length;
        name.head = qFromLittleEndian<quint64>(text);
        name.tail = qFromLittleEndian<quint64>(text + 8);
        if (length < 8) {
            name.head &= (quint64(1) << (8 * length)) - 1;
            name.tail = 0;
        } else if (length < 16) {
            name.tail &= (quint64(1) << (8 * (length - 8))) - 1;
        }
        return name;
    }

    // Whether the member name at `text`, where sixteen bytes may be read, is
    // this one: its bytes, then the closing quote. None of our names holds a
    // quote or a backslash, so no escape can hide in bytes that match.
    bool standsAt(const char *text) const
    {
        const quint64 low = qFromLittleEndian<quint64>(text);
        const quint64 high = qFromLittleEndian<quint64>(text + 8);
        const quint64 lowMask = length >= 8 ? ~quint64(0) : (quint64(1) << (8 * length)) - 1;
        const quint64 highMask = length <= 8 ? 0 : (quint64(1) << (8 * (length - 8))) - 1;
        return (low & lowMask) == head && (high & highMask) == tail && text[length] == '"';
    }

    bool operator==(const Name &other) const = default;
};

constexpr Name kTime("time");
constexpr Name kTickers("tickers");
constexpr Name kUsd("usd");
constexpr Name kCny("cny");

// The members of a ticker entry that a record uses, and the field each fills.
struct EntryMember
{
    Name name;
    TickerValue &(MarketQuote::*value)();
    Price &(MarketQuote::*price)();
    // Whether its text is usually the same in many entries, or in the
    // same entry of the next document.
    bool repeats = false;
};

constexpr std::array kEntryMembers{
    EntryMember{Name("symbol"), &MarketQuote::symbolField, nullptr, true},
    EntryMember{Name("exchange"), &MarketQuote::exchangeField, nullptr, true},
    EntryMember{Name("exchange_alias"), &MarketQuote::exchangeAliasField, nullptr},
    EntryMember{Name("volume"), &MarketQuote::volumeField, nullptr},
    EntryMember{Name("prev_volume"), &MarketQuote::preVolumeField, nullptr},
    EntryMember{Name("age"), &MarketQuote::ageField, nullptr},
    EntryMember{Name("last"), nullptr, &MarketQuote::lastPriceField},
    EntryMember{Name("high"), nullptr, &MarketQuote::highPriceField},
    EntryMember{Name("low"), nullptr, &MarketQuote::lowPriceField},
    EntryMember{Name("bid"), nullptr, &MarketQuote::bidPriceField},
    EntryMember{Name("ask"), nullptr, &MarketQuote::askPriceField},
    EntryMember{Name("prev_last"), nullptr, &MarketQuote::preLastPriceField},
    EntryMember{Name("prev_high"), nullptr, &MarketQuote::preHighPriceField},
    EntryMember{Name("prev_low"), nullptr, &MarketQuote::preLowPriceField},
    EntryMember{Name("prev_bid"), nullptr, &MarketQuote::preBidPriceField},
    EntryMember{Name("prev_ask"), nullptr, &MarketQuote::preAskPriceField},
    // Not in every server's document; absent, no 24-hour change shows.
    EntryMember{Name("open"), nullptr, &MarketQuote::openPriceField},
};

// Where a name is looked for in a table of 64 slots (the multiplier found by
// trying, so that each of our names has a slot of its own).
constexpr std::size_t slotOf(const Name &name)
{
    return std::size_t((((name.head ^ name.tail) + name.length) * 0x9e3779b97f4a7c21) >> 58);
}

constexpr std::array<qint8, 64> kEntrySlots = [] {
    std::array<qint8, 64> slots{};
    slots.fill(-1);
    for (std::size_t i = 0; i < kEntryMembers.size(); ++i) {
        slots[slotOf(kEntryMembers[i].name)] = qint8(i);
    }
    return slots;
}();

// Every member has a slot of its own.
static_assert([] {
    for (std::size_t i = 0; i < kEntryMembers.size(); ++i) {
        if (kEntrySlots[slotOf(kEntryMembers[i].name)] != qint8(i)) {
            return false;
        }
    }
    return true;
}());

const EntryMember *entryMember(const Name &name)
{
    const qint8 slot = kEntrySlots[slotOf(name)];
    if (slot < 0 || !(kEntryMembers[std::size_t(slot)].name == name)) {
        return nullptr;
    }
    return &kEntryMembers[std::size_t(slot)];
}

// The order in which the objects of one kind (entries, prices) listed their
// members so far. A server lists them alike in every object, so the member
// that followed the previous one last time is compared first where the next
// name stands, before the name is told apart in general; a name that is not
// the expected one is read as any other.
template <std::size_t Count>
class MemberOrder
{
public:
    // The place of no member of ours (an unknown name), and of an object's start.
    static constexpr std::size_t kNone = Count;

    MemberOrder() { m_after.fill(quint8(kNone)); }

    void restart() { m_previous = kStart; }

    // The member that followed the previous one last time, or kNone.
    std::size_t expected() const { return m_after[m_previous]; }

    void saw(std::size_t member)
    {
        m_after[m_previous] = quint8(member);
        m_previous = member;
    }

private:
    static constexpr std::size_t kStart = Count + 1;
    static_assert(kStart <= 0xff);

    std::array<quint8, Count + 2> m_after;
    std::size_t m_previous = kStart;
};

using EntryOrder = MemberOrder<kEntryMembers.size()>;
// "usd", then "cny".
using PriceOrder = MemberOrder<2>;

// A name simdjson will not unescape, as QJsonDocument read it: "ti\me" was
// "time". Empty for a name Qt refused too.
QByteArray nameThroughQt(const char *raw, std::size_t length)
{
    QByteArray wrapped = "[\"";
    wrapped.append(raw, qsizetype(length)).append("\"]");
    QJsonParseError error{};
    const QJsonArray array = QJsonDocument::fromJson(wrapped, &error).array();
    if (error.error != QJsonParseError::NoError || array.size() != 1) {
        return {};
    }
    return array.first().toString().toUtf8();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The place of the first byte `c` in the sixteen bytes `low` and `high`,
// or 16.
int firstOf(quint64 low, quint64 high, char c)
{
    constexpr quint64 ones = 0x0101010101010101;
    constexpr quint64 highs = 0x8080808080808080;
    // The lowest set bit is exact: a borrow only runs upwards.
    const quint64 inLow = ((low ^ (ones * uchar(c))) - ones) & ~(low ^ (ones * uchar(c))) & highs;
    if (inLow) {
        return std::countr_zero(inLow) / 8;
    }
    const quint64 inHigh =
        ((high ^ (ones * uchar(c))) - ones) & ~(high ^ (ones * uchar(c))) & highs;
    return inHigh ? 8 + std::countr_zero(inHigh) / 8 : 16;
}

// A name with an escape, decoded: by simdjson, or where it will not, as
// QJsonDocument read it.
Name decodedName(od::field &field)
{
    const char *begin = field.key().raw();
    // The name's closing quote: the value follows it, after a colon and blanks.
    const char *end = field.value().raw_json_token().data();
    while (isBlank(end[-1])) {
        --end;
    }
    --end;
    while (isBlank(end[-1])) {
        --end;
    }
    --end;
    std::string_view decoded;
    QByteArray throughQt;
    if (field.unescaped_key().get(decoded) != SUCCESS) {
        throughQt = nameThroughQt(begin, std::size_t(end - begin));
        decoded = std::string_view(throughQt.constData(), std::size_t(throughQt.size()));
    }
    char head[16] = {};
    std::memcpy(head, decoded.data(), std::min<std::size_t>(decoded.size(), sizeof head));
    return Name::at(head, decoded.size());
}

// A member's name: read where it stands in the body when it has no escape,
// which is nearly always. The body is padded, so sixteen bytes can be read
// from any place in it.
Name nameOf(od::field &field)
{
    const char *raw = field.key().raw();
    const quint64 low = qFromLittleEndian<quint64>(raw);
    const quint64 high = qFromLittleEndian<quint64>(raw + 8);
    const int quote = firstOf(low, high, '"');
    const int backslash = firstOf(low, high, '\\');
    if (quote < backslash) {
        return Name::at(raw, std::size_t(quote));
    }
    if (quote == 16 && backslash == 16) {
        // Longer than any name we read.
        Name longer;
        longer.length = 17;
        return longer;
    }
    return decodedName(field);
}

// A lone surrogate, which UTF-8 cannot carry, becomes U+FFFD.
QString wellFormed(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
    return text;
}

// A scalar simdjson will not convert, read as QJsonDocument always read it:
// a string with a lone surrogate escape, a number whose exponent has more
// digits than simdjson takes ("0e99999999999999999999"), and the few forms
// Qt takes beyond JSON ("1.", "\a"). What Qt refuses stays refused.
error_code readThroughQt(std::string_view token, error_code refusal, TickerValue *value)
{
    QByteArray wrapped;
    wrapped.reserve(qsizetype(token.size()) + 2);
    wrapped.append('[').append(token.data(), qsizetype(token.size())).append(']');
    QJsonParseError error{};
    const QJsonArray array = QJsonDocument::fromJson(wrapped, &error).array();
    if (error.error != QJsonParseError::NoError || array.size() != 1) {
        return refusal;
    }
    const QJsonValue read = array.first();
    *value =
        read.isString() ? TickerValue(wellFormed(read.toString())) : TickerValue::fromJson(read);
    return SUCCESS;
}

// simdjson 3.0.1's on-demand reader can misread a number of more than 19
// digits ("0.95000000000000000000" gave 0.0276628); a token this short has
// no more than that. A longer one is read again by the standard library.
constexpr std::size_t kLongestExactToken = 20;

// A number token simdjson took, read exactly. Past a double's range it is
// what QJsonDocument made of it.
error_code readLongNumber(std::string_view token, TickerValue *out)
{
    while (!token.empty() && isBlank(token.back())) {
        token.remove_suffix(1);
    }
    double number = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
    if (error != std::errc() || end != token.data() + token.size()) {
        return readThroughQt(token, simdjson::NUMBER_ERROR, out);
    }
    out->setNumber(number);
    return SUCCESS;
}

// A member read as a ticker value: a string, a number or a boolean as
// received; null, an array or an object as absent.
error_code readScalar(od::value &value, TickerValue *out, SharedTexts *shared = nullptr)
{
    od::json_type type{};
    const error_code typeError = value.type().get(type);
    if (typeError != SUCCESS) {
        // Begins like no JSON value (".5").
        return readThroughQt(value.raw_json_token(), typeError, out);
    }
    switch (type) {
    case od::json_type::string: {
        std::string_view text;
        const error_code error = value.get_string().get(text);
        if (error != SUCCESS) {
            return readThroughQt(value.raw_json_token(), error, out);
        }
        out->setText(shared ? shared->get(text) : SharedTexts::fromUtf8(text));
        return SUCCESS;
    }
    case od::json_type::number: {
        double number = 0;
        const error_code error = value.get_double().get(number);
        if (error != SUCCESS) {
            return readThroughQt(value.raw_json_token(), error, out);
        }
        const std::string_view token = value.raw_json_token();
        if (token.size() > kLongestExactToken) {
            return readLongNumber(token, out);
        }
        out->setNumber(number);
        return SUCCESS;
    }
    case od::json_type::boolean: {
        bool flag = false;
        SIMDJSON_TRY(value.get_bool().get(flag));
        *out = TickerValue::fromJson(QJsonValue(flag));
        return SUCCESS;
    }
    case od::json_type::null: {
        bool isNull = false;
        SIMDJSON_TRY(value.is_null().get(isNull));
        if (!isNull) {
            return simdjson::N_ATOM_ERROR;
        }
        *out = TickerValue();
        return SUCCESS;
    }
    case od::json_type::array:
    case od::json_type::object:
        *out = TickerValue();
        return SUCCESS;
    }
    return SUCCESS;
}

template <typename Container>
bool valueIs(od::value &value, od::json_type wanted, Container *container)
{
    od::json_type type{};
    if (value.type().get(type) != SUCCESS || type != wanted) {
        return false;
    }
    if constexpr (std::is_same_v<Container, od::object>) {
        return value.get_object().get(*container) == SUCCESS;
    } else {
        return value.get_array().get(*container) == SUCCESS;
    }
}

error_code readPrice(od::object &object, Price *price, PriceOrder *order)
{
    static constexpr std::array kPriceNames{kUsd, kCny};
    order->restart();
    for (auto member : object) {
        SIMDJSON_TRY(member.error());
        od::field &field = member.value_unsafe();
        std::size_t known = order->expected();
        if (known == PriceOrder::kNone || !kPriceNames[known].standsAt(field.key().raw())) {
            const Name name = nameOf(field);
            known = name == kUsd ? 0 : name == kCny ? 1 : PriceOrder::kNone;
        }
        order->saw(known);
        if (known != PriceOrder::kNone) {
            SIMDJSON_TRY(
                readScalar(field.value(), known == 0 ? &price->usdField() : &price->cnyField()));
        }
    }
    return SUCCESS;
}

// The orders of one document's entries and prices.
struct Orders
{
    EntryOrder entries;
    PriceOrder prices;
};

const EntryMember *entryMemberOf(od::field &field, EntryOrder *order)
{
    const std::size_t expected = order->expected();
    const EntryMember *known =
        expected != EntryOrder::kNone && kEntryMembers[expected].name.standsAt(field.key().raw())
            ? &kEntryMembers[expected]
            : entryMember(nameOf(field));
    order->saw(known ? std::size_t(known - kEntryMembers.data()) : EntryOrder::kNone);
    return known;
}

error_code readEntry(od::object &entry, RecordsInKeyOrder *records, SharedTexts *texts,
                     Orders *orders)
{
    MarketQuote &market = records->fresh();
    bool askIsObject = false;
    // The prices read so far: only a repeated one needs emptying first.
    quint32 pricesRead = 0;
    orders->entries.restart();
    for (auto member : entry) {
        SIMDJSON_TRY(member.error());
        od::field &field = member.value_unsafe();
        const EntryMember *known = entryMemberOf(field, &orders->entries);
        if (!known) {
            continue;
        }
        if (known->value) {
            SIMDJSON_TRY(readScalar(field.value(), &(market.*known->value)(),
                                    known->repeats ? texts : nullptr));
            continue;
        }
        // Any other value than an object makes an empty price.
        Price &price = (market.*known->price)();
        const quint32 bit = quint32(1) << (known - kEntryMembers.data());
        if (pricesRead & bit) {
            price = Price();
        }
        pricesRead |= bit;
        od::object object;
        const bool isObject = valueIs(field.value(), od::json_type::object, &object);
        if (known->price == &MarketQuote::askPriceField) {
            askIsObject = isObject;
        }
        if (isObject) {
            SIMDJSON_TRY(readPrice(object, &price, &orders->prices));
        }
    }
    // Only "ask" is tested; entries missing other prices are still taken.
    if (askIsObject && !market.exchangeAlias().isAbsent()) {
        // The last entry for a key wins.
        records->file(market.exchangeAlias().toString());
    }
    return SUCCESS;
}

error_code readTickers(od::array &tickers, RecordsInKeyOrder *records)
{
    SharedTexts &texts = SharedTexts::ofThisThread();
    Orders orders;
    for (auto element : tickers) {
        SIMDJSON_TRY(element.error());
        od::value &value = element.value_unsafe();
        od::object entry;
        if (valueIs(value, od::json_type::object, &entry)) {
            SIMDJSON_TRY(readEntry(entry, records, &texts, &orders));
        }
    }
    return SUCCESS;
}

// "rate" and "sources", which only a live server sends: small, once per
// document, read member by member.
constexpr Name kRate("rate");
constexpr Name kSources("sources");

bool isNull(od::value &value)
{
    od::json_type type{};
    return value.type().get(type) == SUCCESS && type == od::json_type::null;
}

// An object is the rate; null says the server knows none yet; anything else
// is as if it had sent nothing.
error_code readRate(od::value &value, std::optional<UsdCnyRate> *rate)
{
    od::object object;
    if (!valueIs(value, od::json_type::object, &object)) {
        *rate = isNull(value) ? std::optional(UsdCnyRate()) : std::nullopt;
        return SUCCESS;
    }
    UsdCnyRate read;
    for (auto member : object) {
        SIMDJSON_TRY(member.error());
        od::field &field = member.value_unsafe();
        const Name name = nameOf(field);
        TickerValue flag;
        TickerValue *into = name == Name("usd_cny")                          ? &read.usdCny
                            : name == Name("date")                           ? &read.date
                            : name == Name("age")                            ? &read.age
                            : name == Name("stale") || name == Name("fixed") ? &flag
                                                                             : nullptr;
        if (!into) {
            continue;
        }
        SIMDJSON_TRY(readScalar(field.value(), into));
        if (into == &flag) {
            (name == Name("stale") ? read.stale : read.fixed) = flag.toJson() == QJsonValue(true);
        }
    }
    *rate = read;
    return SUCCESS;
}

error_code readSources(od::value &value, std::optional<SourceCounts> *sources)
{
    od::object object;
    if (!valueIs(value, od::json_type::object, &object)) {
        *sources = std::nullopt;
        return SUCCESS;
    }
    SourceCounts read;
    for (auto member : object) {
        SIMDJSON_TRY(member.error());
        od::field &field = member.value_unsafe();
        const Name name = nameOf(field);
        qint64 *into = name == Name("total")     ? &read.total
                       : name == Name("failing") ? &read.failing
                       : name == Name("waiting") ? &read.waiting
                                                 : nullptr;
        if (!into) {
            continue;
        }
        TickerValue count;
        SIMDJSON_TRY(readScalar(field.value(), &count));
        *into = count.integerValue();
    }
    *sources = read;
    return SUCCESS;
}

error_code readTop(od::object &top, TickerSnapshot *snapshot)
{
    RecordsInKeyOrder records;
    for (auto member : top) {
        SIMDJSON_TRY(member.error());
        od::field &field = member.value_unsafe();
        const Name name = nameOf(field);
        if (name == kTime) {
            SIMDJSON_TRY(readScalar(field.value(), &snapshot->updateTime));
        } else if (name == kTickers) {
            // A repeated member replaces the earlier one, as in a QJsonObject.
            records.clear();
            od::array tickers;
            if (valueIs(field.value(), od::json_type::array, &tickers)) {
                SIMDJSON_TRY(readTickers(tickers, &records));
            }
        } else if (name == kRate) {
            SIMDJSON_TRY(readRate(field.value(), &snapshot->rate));
        } else if (name == kSources) {
            SIMDJSON_TRY(readSources(field.value(), &snapshot->sources));
        }
    }
    snapshot->records = MarketQuoteMap(records.take());
    return SUCCESS;
}

QString notJson(error_code error, std::optional<qsizetype> offset)
{
    const QString why = QString::fromLatin1(simdjson::error_message(error));
    if (!offset) {
        return QStringLiteral("The ticker server's reply is not JSON: %1").arg(why);
    }
    return QStringLiteral("The ticker server's reply is not JSON at offset %1: %2")
        .arg(*offset)
        .arg(why);
}

} // namespace

TickerDocumentReader::Result TickerDocumentReader::read(QByteArray body)
{
    Result result;
    qsizetype start = 0;
    // Qt took a byte order mark before the document, and so do we.
    if (body.startsWith("\xef\xbb\xbf")) {
        start = 3;
    }
    const qsizetype size = body.size() - start;

    thread_local JsonWorkspace workspace(kAlwaysKept, std::size_t(kPadding));
    const simdjson::padded_string_view json = workspace.prepare(
        body.constData() + start, std::size_t(size), std::size_t(body.data_ptr().freeSpaceAtEnd()));

    od::document document;
    error_code error = workspace.parser().iterate(json).get(document);
    if (error != SUCCESS) {
        result.error = notJson(error, std::nullopt);
        return result;
    }
    od::json_type type{};
    error = document.type().get(type);
    if (error == SUCCESS && type != od::json_type::object) {
        result.error = QStringLiteral("The ticker server's reply is not a JSON object");
        return result;
    }
    TickerSnapshot snapshot;
    od::object top;
    if (error == SUCCESS) {
        error = document.get_object().get(top);
    }
    if (error == SUCCESS) {
        error = readTop(top, &snapshot);
    }
    const char *at = nullptr;
    const bool atEnd = document.current_location().get(at) != SUCCESS;
    if (error == SUCCESS && !atEnd) {
        error = simdjson::TRAILING_CONTENT;
    }
    if (error != SUCCESS) {
        std::optional<qsizetype> offset;
        if (at) {
            offset = start + (at - json.data());
        }
        result.error = notJson(error, offset);
        return result;
    }
    result.snapshot = std::move(snapshot);
    return result;
}
