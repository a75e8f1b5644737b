#include "live/ReplyJson.h"

#include <algorithm>
#include <array>

using simdjson::dom::element_type;

struct ReplyJson::Parsed
{
    simdjson::dom::parser parser;
    QByteArray body;
    simdjson::dom::element root;
    bool read = false; // root is `body`'s
};

namespace {

// A parser that has read a body this large keeps buffers of several times
// its size: it is not kept for the next reply.
constexpr qsizetype kLargestKept = 64 * 1024;

} // namespace

std::optional<ReplyJson> ReplyJson::parse(const QByteArray &body, QString *error)
{
    // The most recently parsed first. Kraken's and Binance's one reply is
    // read once for each of their two markets, Coinbase reads two at once.
    thread_local std::array<std::shared_ptr<Parsed>, 3> recent;
    for (size_t i = 0; i < recent.size(); ++i) {
        if (recent[i] && recent[i]->read && recent[i]->body == body) {
            std::rotate(recent.begin(), recent.begin() + qsizetype(i),
                        recent.begin() + qsizetype(i) + 1);
            return ReplyJson(recent.front(), recent.front()->root);
        }
    }
    // The least recent one's parser, unless a value still reads from it.
    std::shared_ptr<Parsed> &oldest = recent.back();
    std::shared_ptr<Parsed> parsed =
        oldest && oldest.use_count() == 1 ? std::move(oldest) : std::make_shared<Parsed>();
    oldest.reset();
    parsed->read = false;
    parsed->body.clear();

    simdjson::dom::element root;
    const simdjson::error_code code =
        parsed->parser.parse(body.constData(), size_t(body.size())).get(root);
    // As QJsonDocument, which this reading replaces: an object or an array.
    if (code != simdjson::SUCCESS ||
        (root.type() != element_type::OBJECT && root.type() != element_type::ARRAY)) {
        *error =
            QStringLiteral("reply is not JSON (%1)")
                .arg(code != simdjson::SUCCESS ? QString::fromUtf8(simdjson::error_message(code))
                                               : QStringLiteral("neither an object nor an array"));
        recent.back() = body.size() <= kLargestKept ? std::move(parsed) : nullptr;
        return std::nullopt;
    }
    parsed->body = body;
    parsed->root = root;
    parsed->read = true;
    std::rotate(recent.begin(), recent.end() - 1, recent.end());
    if (body.size() <= kLargestKept) {
        recent.front() = parsed;
    }
    return ReplyJson(std::move(parsed), root);
}

bool ReplyJson::isNull() const
{
    return m_element && m_element->type() == element_type::NULL_VALUE;
}

bool ReplyJson::isObject() const
{
    return m_element && m_element->type() == element_type::OBJECT;
}

bool ReplyJson::isArray() const
{
    return m_element && m_element->type() == element_type::ARRAY;
}

bool ReplyJson::isString() const
{
    return m_element && m_element->type() == element_type::STRING;
}

bool ReplyJson::isDouble() const
{
    if (!m_element) {
        return false;
    }
    const element_type type = m_element->type();
    return type == element_type::DOUBLE || type == element_type::INT64 ||
           type == element_type::UINT64;
}

ReplyJson ReplyJson::value(std::string_view key) const
{
    if (!isObject()) {
        return {};
    }
    simdjson::dom::object object;
    if (m_element->get_object().get(object) != simdjson::SUCCESS) {
        return {};
    }
    std::optional<simdjson::dom::element> found;
    for (const simdjson::dom::key_value_pair member : object) {
        if (member.key == key) {
            found = member.value;
        }
    }
    return found ? ReplyJson(m_parsed, *found) : ReplyJson();
}

qsizetype ReplyJson::size() const
{
    simdjson::dom::array array;
    if (!m_element || m_element->get_array().get(array) != simdjson::SUCCESS) {
        return 0;
    }
    return qsizetype(array.size());
}

ReplyJson ReplyJson::at(qsizetype index) const
{
    simdjson::dom::array array;
    if (index < 0 || !m_element || m_element->get_array().get(array) != simdjson::SUCCESS) {
        return {};
    }
    simdjson::dom::element element;
    if (array.at(size_t(index)).get(element) != simdjson::SUCCESS) {
        return {};
    }
    return ReplyJson(m_parsed, element);
}

std::vector<ReplyJson> ReplyJson::elements() const
{
    std::vector<ReplyJson> elements;
    simdjson::dom::array array;
    if (m_element && m_element->get_array().get(array) == simdjson::SUCCESS) {
        for (const simdjson::dom::element element : array) {
            elements.push_back(ReplyJson(m_parsed, element));
        }
    }
    return elements;
}

std::string_view ReplyJson::stringView() const
{
    std::string_view text;
    if (!m_element || m_element->get_string().get(text) != simdjson::SUCCESS) {
        return {};
    }
    return text;
}

double ReplyJson::toDouble() const
{
    double number = 0;
    if (!m_element || m_element->get_double().get(number) != simdjson::SUCCESS) {
        return 0;
    }
    return number;
}

QString ReplyJson::toJson() const
{
    return m_element ? QString::fromStdString(simdjson::minify(*m_element))
                     : QStringLiteral("null");
}
