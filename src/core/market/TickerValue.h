#pragma once

#include <QJsonValue>
#include <QString>
#include <utility>

// One scalar of the ticker document, held exactly as the server sent it: a
// string, a number, a boolean, or nothing when the member was missing or null.
// Consumers never look at the form; they use one of the two readings.
class TickerValue
{
public:
    TickerValue() noexcept {}
    TickerValue(const QString &text)
        : m_text(text)
        , m_kind(Kind::Text)
    {}
    TickerValue(const char *text)
        : TickerValue(QString::fromUtf8(text))
    {}
    TickerValue(double number)
        : m_number(number)
        , m_kind(Kind::Number)
    {}
    TickerValue(int number)
        : TickerValue(double(number))
    {}
    TickerValue(const TickerValue &other) { copyFrom(other); }
    TickerValue(TickerValue &&other) noexcept { moveFrom(std::move(other)); }
    TickerValue &operator=(const TickerValue &other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    TickerValue &operator=(TickerValue &&other) noexcept
    {
        if (this != &other) {
            clear();
            moveFrom(std::move(other));
        }
        return *this;
    }
    ~TickerValue() { clear(); }

    static TickerValue fromJson(const QJsonValue &value);

    // In place, for a reader filling a record: no value made and moved in.
    void setNumber(double number)
    {
        clear();
        m_number = number;
        m_kind = Kind::Number;
    }
    void setText(QString text)
    {
        clear();
        new (&m_text) QString(std::move(text));
        m_kind = Kind::Text;
    }

    bool isAbsent() const { return m_kind == Kind::Absent; }
    bool isString() const { return m_kind == Kind::Text; }
    bool isNumber() const { return m_kind == Kind::Number; }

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

    // The same form and the same value (a NaN equals nothing).
    bool operator==(const TickerValue &other) const;

    static qint64 integerValueOfText(QStringView text);
    // Whether the integer reading of `text` finds a number: after white
    // space and an optional sign, a digit (or a fraction such as ".5").
    static bool startsWithNumber(QStringView text);
    static double doubleValueOfText(QStringView text);

private:
    // A tagged union rather than a std::variant: a record holds 28 of them,
    // and a variant's every assignment and destruction is a call through a
    // table, where this is one test of the tag.
    enum class Kind : unsigned char
    {
        Absent,
        Text,
        Number,
        Flag
    };

    static TickerValue flag(bool value);
    void clear() noexcept
    {
        if (m_kind == Kind::Text) {
            m_text.~QString();
        }
        m_kind = Kind::Absent;
    }
    void copyFrom(const TickerValue &other)
    {
        switch (other.m_kind) {
        case Kind::Text:
            new (&m_text) QString(other.m_text);
            break;
        case Kind::Number:
            m_number = other.m_number;
            break;
        case Kind::Flag:
            m_flag = other.m_flag;
            break;
        case Kind::Absent:
            break;
        }
        m_kind = other.m_kind;
    }
    void moveFrom(TickerValue &&other) noexcept
    {
        if (other.m_kind == Kind::Text) {
            new (&m_text) QString(std::move(other.m_text));
            m_kind = Kind::Text;
            return;
        }
        copyFrom(other);
    }
    const QString *text() const { return m_kind == Kind::Text ? &m_text : nullptr; }
    const double *number() const { return m_kind == Kind::Number ? &m_number : nullptr; }
    const bool *flagValue() const { return m_kind == Kind::Flag ? &m_flag : nullptr; }

    union {
        QString m_text;
        double m_number = 0;
        bool m_flag;
    };
    Kind m_kind = Kind::Absent;
};
