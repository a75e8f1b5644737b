#include "market/HistoryDocumentReader.h"

#include "market/JsonWorkspace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <simdjson.h>
#include <string_view>

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
// Unix seconds within the years a clock can show: beyond the year 30000 a
// time is no time.
constexpr int64_t kLatest = 1000000000000;

// Past this size, and four times the body at hand, the parser's buffers are
// let go (JsonWorkspace).
constexpr std::size_t kAlwaysKept = 4 << 20;

// A failure of the document's form rather than of its JSON.
struct Refusal
{
    QString why;
};

QString keyOf(od::field &field, error_code *error)
{
    std::string_view key;
    *error = field.unescaped_key().get(key);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

error_code readTimes(od::value value, QList<qint64> *times, std::optional<Refusal> *refusal)
{
    od::array array;
    if (value.get_array().get(array) != SUCCESS) {
        *refusal = Refusal{QStringLiteral("has a \"time\" that is not an array")};
        return SUCCESS;
    }
    for (auto element : array) {
        SIMDJSON_TRY(element.error());
        od::value &item = element.value_unsafe();
        int64_t time = 0;
        if (item.get_int64().get(time) != SUCCESS || time < -kLatest || time > kLatest) {
            *refusal = Refusal{QStringLiteral("has a time that is not a whole number of seconds")};
            return SUCCESS;
        }
        if (!times->isEmpty() && time <= times->constLast()) {
            *refusal = Refusal{QStringLiteral("has times that do not increase")};
            return SUCCESS;
        }
        times->append(time);
    }
    return SUCCESS;
}

error_code readPrices(od::value value, const char *name, QList<double> *prices,
                      std::optional<Refusal> *refusal)
{
    od::array array;
    if (value.get_array().get(array) != SUCCESS) {
        *refusal = Refusal{
            QStringLiteral("has a \"%1\" that is not an array").arg(QLatin1StringView(name))};
        return SUCCESS;
    }
    for (auto element : array) {
        SIMDJSON_TRY(element.error());
        od::value &item = element.value_unsafe();
        od::json_type type{};
        SIMDJSON_TRY(item.type().get(type));
        double price = kUnknown;
        if (type == od::json_type::number) {
            // A number past a double's range is no JSON we take.
            SIMDJSON_TRY(item.get_double().get(price));
            if (!std::isfinite(price)) {
                price = kUnknown;
            }
        }
        prices->append(price);
    }
    return SUCCESS;
}

error_code readSeries(od::object &entry, PriceSeries *series, std::optional<Refusal> *refusal)
{
    bool hasTimes = false;
    for (auto member : entry) {
        SIMDJSON_TRY(member.error());
        od::field &field = member.value_unsafe();
        std::string_view key;
        SIMDJSON_TRY(field.unescaped_key().get(key));
        // A repeated member replaces the one before, as in a JSON object.
        if (key == "time") {
            series->times.clear();
            hasTimes = true;
            SIMDJSON_TRY(readTimes(field.value(), &series->times, refusal));
        } else if (key == "usd") {
            series->usd.clear();
            SIMDJSON_TRY(readPrices(field.value(), "usd", &series->usd, refusal));
        } else if (key == "cny") {
            series->cny.clear();
            SIMDJSON_TRY(readPrices(field.value(), "cny", &series->cny, refusal));
        }
        if (*refusal) {
            return SUCCESS;
        }
    }
    if (!hasTimes) {
        *refusal = Refusal{QStringLiteral("has no \"time\"")};
    } else if (series->usd.size() != series->times.size() ||
               series->cny.size() != series->times.size()) {
        *refusal = Refusal{QStringLiteral("has arrays of different lengths")};
    }
    return SUCCESS;
}

error_code readMarkets(od::object &markets, PriceHistoryReply *reply,
                       std::optional<Refusal> *refusal)
{
    reply->markets.clear();
    for (auto member : markets) {
        SIMDJSON_TRY(member.error());
        od::field &field = member.value_unsafe();
        error_code error = SUCCESS;
        const QString key = keyOf(field, &error);
        SIMDJSON_TRY(error);
        od::object entry;
        if (field.value().get_object().get(entry) != SUCCESS) {
            *refusal = Refusal{QStringLiteral("The history of %1 is not an object").arg(key)};
            return SUCCESS;
        }
        PriceSeries series;
        SIMDJSON_TRY(readSeries(entry, &series, refusal));
        if (*refusal) {
            refusal->value().why = QStringLiteral("The history of %1 %2").arg(key, (*refusal)->why);
            return SUCCESS;
        }
        reply->markets.insert(key, std::move(series));
    }
    return SUCCESS;
}

error_code readTop(od::object &top, PriceHistoryReply *reply, std::optional<Refusal> *refusal)
{
    bool hasMarkets = false;
    for (auto member : top) {
        SIMDJSON_TRY(member.error());
        od::field &field = member.value_unsafe();
        std::string_view key;
        SIMDJSON_TRY(field.unescaped_key().get(key));
        if (key == "range") {
            std::string_view range;
            if (field.value().get_string().get(range) == SUCCESS) {
                reply->range = QString::fromUtf8(range.data(), qsizetype(range.size()));
            }
        } else if (key == "from" || key == "to" || key == "resolution") {
            int64_t number = 0;
            if (field.value().get_int64().get(number) != SUCCESS || number < -kLatest ||
                number > kLatest) {
                number = 0;
            }
            if (key == "from") {
                reply->from = number;
            } else if (key == "to") {
                reply->to = number;
            } else {
                reply->resolution =
                    int(std::clamp<int64_t>(number, 0, std::numeric_limits<int>::max()));
            }
        } else if (key == "markets") {
            od::object markets;
            if (field.value().get_object().get(markets) != SUCCESS) {
                *refusal = Refusal{QStringLiteral("The history's \"markets\" is not an object")};
                return SUCCESS;
            }
            hasMarkets = true;
            SIMDJSON_TRY(readMarkets(markets, reply, refusal));
            if (*refusal) {
                return SUCCESS;
            }
        }
    }
    if (!hasMarkets) {
        *refusal = Refusal{QStringLiteral("The history has no markets")};
    }
    return SUCCESS;
}

} // namespace

HistoryDocumentReader::Result HistoryDocumentReader::read(const QByteArray &body)
{
    Result result;
    const std::size_t size = std::size_t(body.size());
    thread_local JsonWorkspace workspace(kAlwaysKept, simdjson::SIMDJSON_PADDING);
    const simdjson::padded_string_view json = workspace.prepare(body.constData(), size);

    PriceHistoryReply reply;
    std::optional<Refusal> refusal;
    od::document document;
    error_code error = workspace.parser().iterate(json).get(document);
    od::object top;
    if (error == SUCCESS) {
        od::json_type type{};
        error = document.type().get(type);
        if (error == SUCCESS && type != od::json_type::object) {
            result.error = QStringLiteral("The history is not a JSON object");
            return result;
        }
    }
    if (error == SUCCESS) {
        error = document.get_object().get(top);
    }
    if (error == SUCCESS) {
        error = readTop(top, &reply, &refusal);
    }
    if (error == SUCCESS && !refusal) {
        // Past the document's end there is nothing left to point at.
        const char *at = nullptr;
        if (document.current_location().get(at) == SUCCESS) {
            error = simdjson::TRAILING_CONTENT;
        }
    }
    if (error != SUCCESS) {
        result.error = QStringLiteral("The history is not JSON: %1")
                           .arg(QString::fromLatin1(simdjson::error_message(error)));
        return result;
    }
    if (refusal) {
        result.error = refusal->why;
        return result;
    }
    result.reply = std::move(reply);
    return result;
}
