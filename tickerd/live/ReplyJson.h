#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <vector>

// A value in an exchange's reply, read with simdjson's DOM parser: the few
// readings the sources make of a reply, named as QJsonValue names them. A
// value keeps the reply it was read from alive; a missing member is an
// undefined value, and every reading of a value of another type gives the
// empty answer (no members, no elements, an empty text, 0), as Qt's do.
class ReplyJson
{
public:
    ReplyJson() = default; // undefined

    // The body parsed, or nothing with `error` set. The last few bodies are
    // kept parsed, so a reply that serves several markets is parsed once,
    // and their parsers are used again for the next ones.
    static std::optional<ReplyJson> parse(const QByteArray &body, QString *error);

    bool isUndefined() const { return !m_element; }
    bool isNull() const;
    bool isObject() const;
    bool isArray() const;
    bool isString() const;
    // Any JSON number, as QJsonValue::isDouble() takes it.
    bool isDouble() const;

    // The member `key` of an object (of a repeated name the last, as
    // QJsonDocument keeps it).
    ReplyJson value(std::string_view key) const;
    bool contains(std::string_view key) const { return !value(key).isUndefined(); }
    // The elements of an array.
    qsizetype size() const;
    ReplyJson at(qsizetype index) const;
    std::vector<ReplyJson> elements() const;
    // A string's UTF-8 bytes, as sent (unescaped).
    std::string_view stringView() const;
    QString toString() const { return QString::fromUtf8(stringView()); }
    double toDouble() const;
    // The value as compact JSON; an undefined one as null, as in a QJsonArray.
    QString toJson() const;

private:
    struct Parsed;
    ReplyJson(std::shared_ptr<const Parsed> parsed, simdjson::dom::element element)
        : m_parsed(std::move(parsed))
        , m_element(element)
    {}

    std::shared_ptr<const Parsed> m_parsed;
    std::optional<simdjson::dom::element> m_element;
};
