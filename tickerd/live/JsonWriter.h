#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

// Writes compact JSON straight into bytes, for a document that is made anew
// every poll: no tree of values to build and take apart again. The caller
// keeps objects and arrays balanced; a key goes before every member's value.
class JsonWriter
{
public:
    JsonWriter() { m_out.reserve(8192); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    // A number as QJsonDocument writes it (the shortest form that reads back
    // the same); null for one that is not finite.
    void value(double number);
    void value(qint64 number);
    void value(const QString &text);
    void value(bool truth);
    // A number, or null for none.
    void value(std::optional<double> number);
    void null();

    QByteArray take() const { return QByteArray(m_out.data(), qsizetype(m_out.size())); }

private:
    void separate();

    std::string m_out;
    bool m_first = true;
};
