#pragma once

#include <QJsonValue>
#include <QString>
#include <variant>

// One scalar of the ticker document, held exactly as the server sent it: a
// string, a number, a boolean, or nothing when the member was missing or null.
// Consumers never look at the form; they use one of the two readings.
class TickerValue
{
public:
    TickerValue() = default;
    TickerValue(const QString &text)
        : m_value(text)
    {}
    TickerValue(const char *text)
        : m_value(QString::fromUtf8(text))
    {}
    TickerValue(double number)
        : m_value(number)
    {}
    TickerValue(int number)
        : m_value(double(number))
    {}

    static TickerValue fromJson(const QJsonValue &value);

    // In place, for a reader filling a record: no value made and moved in.
    void setNumber(double number) { m_value.emplace<double>(number); }
    void setText(QString text) { m_value.emplace<QString>(std::move(text)); }

    bool isAbsent() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isNumber() const { return std::holds_alternative<double>(m_value); }

    // Truncates toward zero; text is read by its leading optionally signed
    // digits ("812.97" -> 812, "1e3" -> 1, "abc" -> 0). Saturates at 64 bits.
    qint64 integerValue() const;
    // The longest decimal prefix of text ("." whatever the locale), or the
    // number itself. Always finite: out-of-range values saturate.
    double doubleValue() const;

    // As received: a string unchanged, a number in plain decimal form.
    // Null for an absent value.
    QString toString() const;
    // Back into JSON as received (string stays string, absent is null).
    QJsonValue toJson() const;

    bool operator==(const TickerValue &other) const = default;

    static qint64 integerValueOfText(QStringView text);
    // Whether the integer reading of `text` finds a number: after white
    // space and an optional sign, a digit (or a fraction such as ".5").
    static bool startsWithNumber(QStringView text);
    static double doubleValueOfText(QStringView text);

private:
    std::variant<std::monostate, QString, double, bool> m_value;
};
