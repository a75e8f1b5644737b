#include "market/TickerDocumentReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>
#include <array>
#include <cstring>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

static_assert(TickerDocumentReader::kPadding >= qsizetype(simdjson::SIMDJSON_PADDING));

// A parser keeps its buffers, about six bytes for each byte of the largest
// document it has read. Past this size a document gets a parser of its own,
// freed after it, so that one huge reply is not held for the whole run.
constexpr qsizetype kLargestKeptDocument = 1 << 20;

struct Workspace
{
    od::parser parser;
    // The body with room after it, for a body that has none.
    std::vector<char> copy;
};

Workspace &keptWorkspace()
{
    thread_local Workspace workspace;
    return workspace;
}

// The members of a ticker entry that a record uses, and the field each fills.
struct EntryMember
{
    std::string_view name;
    TickerValue &(TVXAgent::*value)();
    TVXPrice &(TVXAgent::*price)();
};

constexpr std::array kEntryMembers{
    EntryMember{"symbol", &TVXAgent::symbolField, nullptr},
    EntryMember{"exchange", &TVXAgent::exchangeField, nullptr},
    EntryMember{"exchange_alias", &TVXAgent::exchangeAliasField, nullptr},
    EntryMember{"volume", &TVXAgent::volumeField, nullptr},
    EntryMember{"prev_volume", &TVXAgent::preVolumeField, nullptr},
    EntryMember{"age", &TVXAgent::ageField, nullptr},
    EntryMember{"last", nullptr, &TVXAgent::lastPriceField},
    EntryMember{"high", nullptr, &TVXAgent::highPriceField},
    EntryMember{"low", nullptr, &TVXAgent::lowPriceField},
    EntryMember{"bid", nullptr, &TVXAgent::bidPriceField},
    EntryMember{"ask", nullptr, &TVXAgent::askPriceField},
    EntryMember{"prev_last", nullptr, &TVXAgent::preLastPriceField},
    EntryMember{"prev_high", nullptr, &TVXAgent::preHighPriceField},
    EntryMember{"prev_low", nullptr, &TVXAgent::preLowPriceField},
    EntryMember{"prev_bid", nullptr, &TVXAgent::preBidPriceField},
    EntryMember{"prev_ask", nullptr, &TVXAgent::preAskPriceField},
    // Not in every server's document; absent, no 24-hour change shows.
    EntryMember{"open", nullptr, &TVXAgent::openPriceField},
};

const EntryMember *entryMember(std::string_view name)
{
    for (const EntryMember &member : kEntryMembers) {
        if (member.name == name) {
            return &member;
        }
    }
    return nullptr;
}

// A member's name as QJsonDocument read it, for one simdjson will not
// unescape: "ti\me" was "time". Null for a name Qt refused too.
QString nameThroughQt(const char *raw, od::value &value)
{
    // The name's closing quote: the value is after it, a colon and blanks.
    const char *end = value.raw_json_token().data();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (blank(end[-1])) {
        --end;
    }
    --end; // the colon
    while (blank(end[-1])) {
        --end;
    }
    --end; // the quote
    QByteArray wrapped = "[\"";
    wrapped.append(raw, end - raw).append("\"]");
    QJsonParseError error{};
    const QJsonArray array = QJsonDocument::fromJson(wrapped, &error).array();
    if (error.error != QJsonParseError::NoError || array.size() != 1) {
        return {};
    }
    return array.first().toString();
}

// A member's name, in `storage` where it had to be decoded there.
std::string_view nameOf(od::field &field, QByteArray *storage)
{
    const char *raw = field.key().raw();
    std::string_view name;
    if (field.unescaped_key().get(name) == SUCCESS) {
        return name;
    }
    *storage = nameThroughQt(raw, field.value()).toUtf8();
    return std::string_view(storage->constData(), size_t(storage->size()));
}

QString fromUtf8(std::string_view text)
{
    // QString::fromUtf8 drops a leading U+FEFF; the server sent it, so keep it.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xef\xbb\xbf", 3) == 0) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    }
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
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

// A member read as a ticker value: a string, a number or a boolean as
// received; null, an array or an object as absent.
error_code readScalar(od::value &value, TickerValue *out)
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
        *out = TickerValue(fromUtf8(text));
        return SUCCESS;
    }
    case od::json_type::number: {
        double number = 0;
        const error_code error = value.get_double().get(number);
        if (error != SUCCESS) {
            return readThroughQt(value.raw_json_token(), error, out);
        }
        *out = TickerValue(number);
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

error_code readPrice(od::object &object, TVXPrice *price)
{
    for (auto member : object) {
        od::field field;
        SIMDJSON_TRY(std::move(member).get(field));
        QByteArray storage;
        const std::string_view name = nameOf(field, &storage);
        const bool usd = name == "usd";
        if (usd || name == "cny") {
            TickerValue value;
            SIMDJSON_TRY(readScalar(field.value(), &value));
            if (usd) {
                price->setUsd(value);
            } else {
                price->setCny(value);
            }
        }
    }
    return SUCCESS;
}

error_code readEntry(od::object &entry, TVXAgentMap *records)
{
    TVXAgent agent;
    bool askIsObject = false;
    for (auto member : entry) {
        od::field field;
        SIMDJSON_TRY(std::move(member).get(field));
        QByteArray storage;
        const EntryMember *known = entryMember(nameOf(field, &storage));
        if (!known) {
            continue;
        }
        if (known->value) {
            SIMDJSON_TRY(readScalar(field.value(), &(agent.*known->value)()));
            continue;
        }
        // Any other value than an object makes an empty price.
        TVXPrice &price = (agent.*known->price)();
        price = TVXPrice();
        od::object object;
        const bool isObject = valueIs(field.value(), od::json_type::object, &object);
        if (known->price == &TVXAgent::askPriceField) {
            askIsObject = isObject;
        }
        if (isObject) {
            SIMDJSON_TRY(readPrice(object, &price));
        }
    }
    // Only "ask" is tested; entries missing other prices are still taken.
    if (askIsObject && !agent.exchangeAlias().isAbsent()) {
        // The last entry for a key wins.
        const QString key = agent.exchangeAlias().toString();
        (*records)[key] = std::move(agent);
    }
    return SUCCESS;
}

error_code readTickers(od::array &tickers, TVXAgentMap *records)
{
    for (auto element : tickers) {
        od::value value;
        SIMDJSON_TRY(std::move(element).get(value));
        od::object entry;
        if (valueIs(value, od::json_type::object, &entry)) {
            SIMDJSON_TRY(readEntry(entry, records));
        }
    }
    return SUCCESS;
}

error_code readTop(od::object &top, TickerSnapshot *snapshot)
{
    for (auto member : top) {
        od::field field;
        SIMDJSON_TRY(std::move(member).get(field));
        QByteArray storage;
        const std::string_view name = nameOf(field, &storage);
        if (name == "time") {
            SIMDJSON_TRY(readScalar(field.value(), &snapshot->updateTime));
        } else if (name == "tickers") {
            // A repeated member replaces the earlier one, as in a QJsonObject.
            snapshot->records.clear();
            od::array tickers;
            if (valueIs(field.value(), od::json_type::array, &tickers)) {
                SIMDJSON_TRY(readTickers(tickers, &snapshot->records));
            }
        }
    }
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

    Workspace large;
    Workspace &workspace = size <= kLargestKeptDocument ? keptWorkspace() : large;
    simdjson::padded_string_view json;
    if (body.data_ptr().freeSpaceAtEnd() >= kPadding) {
        json = simdjson::padded_string_view(body.constData() + start, size_t(size),
                                            size_t(size + body.data_ptr().freeSpaceAtEnd()));
    } else {
        workspace.copy.resize(size_t(size + kPadding));
        std::memcpy(workspace.copy.data(), body.constData() + start, size_t(size));
        json = simdjson::padded_string_view(workspace.copy.data(), size_t(size),
                                            workspace.copy.size());
    }

    od::document document;
    error_code error = workspace.parser.iterate(json).get(document);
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
