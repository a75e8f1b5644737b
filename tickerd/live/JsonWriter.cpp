#include "live/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

void JsonWriter::separate()
{
    if (!m_first) {
        m_out.push_back(',');
    }
    m_first = false;
}

void JsonWriter::beginObject()
{
    separate();
    m_out.push_back('{');
    m_first = true;
}

void JsonWriter::endObject()
{
    m_out.push_back('}');
    m_first = false;
}

void JsonWriter::beginArray()
{
    separate();
    m_out.push_back('[');
    m_first = true;
}

void JsonWriter::endArray()
{
    m_out.push_back(']');
    m_first = false;
}

void JsonWriter::key(std::string_view name)
{
    separate();
    m_out.push_back('"');
    m_out.append(name);
    m_out.append("\":");
    // The value that follows needs no comma of its own.
    m_first = true;
}

void JsonWriter::value(double number)
{
    separate();
    if (!std::isfinite(number)) {
        m_out.append("null");
        return;
    }
    // Most numbers here are prices to the cent: a number that is its cents
    // over 100 is written from the cents, which is the shortest text that
    // reads back as the same double (a shorter one would be another number
    // this far below 2^53), without the general conversion.
    if (std::fabs(number) < 1e13) {
        const double cents = std::round(number * 100);
        if (cents / 100 == number) {
            // Written backwards into a buffer of its own, appended at once.
            char text[24];
            char *first = std::end(text);
            auto whole = quint64(std::fabs(cents));
            const auto fraction = int(whole % 100);
            whole /= 100;
            if (fraction != 0) {
                if (fraction % 10 != 0) {
                    *--first = char('0' + fraction % 10);
                }
                *--first = char('0' + fraction / 10);
                *--first = '.';
            }
            do {
                *--first = char('0' + whole % 10);
                whole /= 10;
            } while (whole != 0);
            if (cents < 0) {
                *--first = '-';
            }
            m_out.append(first, std::end(text));
            return;
        }
    }
    // A whole number as an integer, as QJsonDocument writes one below 2^53.
    if (std::fabs(number) < 9007199254740992.0 && std::trunc(number) == number) {
        char text[24];
        const auto written = std::to_chars(std::begin(text), std::end(text), qint64(number));
        m_out.append(text, written.ptr);
        return;
    }
    // Else the shortest text that reads back as the same double: 1284.61253914, 1e+300.
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), number);
    m_out.append(text, written.ptr);
}

void JsonWriter::value(qint64 number)
{
    separate();
    char text[24];
    const auto written = std::to_chars(std::begin(text), std::end(text), number);
    m_out.append(text, written.ptr);
}

void JsonWriter::value(const QString &text)
{
    separate();
    m_out.push_back('"');
    // Most texts here are plain ASCII: written as they stand, in one go.
    const auto plain = [](char16_t c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; };
    if (std::all_of(text.cbegin(), text.cend(), [&](QChar c) { return plain(c.unicode()); })) {
        const size_t start = m_out.size();
        m_out.resize(start + size_t(text.size()));
        std::transform(text.cbegin(), text.cend(), m_out.begin() + qsizetype(start),
                       [](QChar c) { return char(c.unicode()); });
        m_out.push_back('"');
        return;
    }
    static const char hex[] = "0123456789abcdef";
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            m_out.push_back('\\');
            m_out.push_back(c);
        } else if (byte < 0x20) {
            m_out.append("\\u00");
            m_out.push_back(hex[byte >> 4]);
            m_out.push_back(hex[byte & 0xf]);
        } else {
            m_out.push_back(c);
        }
    }
    m_out.push_back('"');
}

void JsonWriter::value(bool truth)
{
    separate();
    m_out.append(truth ? "true" : "false");
}

void JsonWriter::value(std::optional<double> number)
{
    if (number) {
        value(*number);
    } else {
        null();
    }
}

void JsonWriter::null()
{
    separate();
    m_out.append("null");
}
