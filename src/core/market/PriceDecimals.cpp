#include "market/PriceDecimals.h"

#include <QCoreApplication>
#include <array>
#include <charconv>

namespace {

const QString kAutoText = QStringLiteral("auto");

// The sign and fraction digits of a value's decimal text, read like the
// whole-number reading reads its digits: blanks, an optional sign, digits,
// then an optional point and more digits. "1e3" has no fraction.
class DecimalText
{
public:
    explicit DecimalText(const TickerValue &value)
        : m_text(value.toString())
    {
        qsizetype i = 0;
        const qsizetype n = m_text.size();
        while (i < n && m_text[i].isSpace()) {
            ++i;
        }
        if (i < n && (m_text[i] == u'+' || m_text[i] == u'-')) {
            m_negative = m_text[i] == u'-';
            ++i;
        }
        while (i < n && m_text[i] >= u'0' && m_text[i] <= u'9') {
            ++i;
        }
        if (i < n && m_text[i] == u'.') {
            const qsizetype start = ++i;
            while (i < n && m_text[i] >= u'0' && m_text[i] <= u'9') {
                ++i;
            }
            m_fraction = QStringView(m_text).sliced(start, i - start);
        }
    }
    DecimalText(const DecimalText &) = delete;
    DecimalText &operator=(const DecimalText &) = delete;

    bool negative() const { return m_negative; }
    // The digits after the point, as written.
    QStringView fraction() const { return m_fraction; }

private:
    const QString m_text;
    bool m_negative = false;
    QStringView m_fraction;
};

// The place of the first digit that is not 0; -1 when there is none.
qsizetype firstNonZero(QStringView digits)
{
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (digits[i] != u'0') {
            return i;
        }
    }
    return -1;
}

} // namespace

PriceDecimals PriceDecimals::fixed(int places)
{
    PriceDecimals decimals;
    decimals.m_places = qBound(0, places, kMaxPlaces);
    return decimals;
}

PriceDecimals PriceDecimals::automatic()
{
    PriceDecimals decimals;
    decimals.m_automatic = true;
    return decimals;
}

QList<PriceDecimals> PriceDecimals::choices()
{
    return {fixed(0), fixed(1), fixed(2), fixed(4), automatic()};
}

PriceDecimals PriceDecimals::fromStored(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QString) {
        return stored.toString() == kAutoText ? automatic() : PriceDecimals();
    }
    bool ok = false;
    const double number = stored.toDouble(&ok);
    // Only a whole count in range; a hand-edited 2.5 or -1 is no choice.
    if (!ok || stored.typeId() == QMetaType::Bool || number != double(int(number)) || number < 0 ||
        number > kMaxPlaces) {
        return {};
    }
    return fixed(int(number));
}

QVariant PriceDecimals::toStored() const
{
    return m_automatic ? QVariant(kAutoText) : QVariant(m_places);
}

QString PriceDecimals::label() const
{
    return m_automatic ? QCoreApplication::translate("PriceDecimals", "自动")
                       : QString::number(m_places);
}

int PriceDecimals::placesFor(const TickerValue &value) const
{
    if (!m_automatic) {
        return m_places;
    }
    constexpr int kSignificant = 4;
    const qint64 whole = value.integerValue();
    if (whole != 0) {
        const qsizetype digits = QString::number(whole).remove(u'-').size();
        return qMax(0, kSignificant - int(digits));
    }
    // Below one the leading zeros of the fraction do not count.
    const qsizetype first = firstNonZero(DecimalText(value).fraction());
    if (first < 0) {
        return 0;
    }
    return qMin(kMaxPlaces, int(first) + kSignificant);
}

QString PriceDecimals::format(const TickerValue &value) const
{
    const qint64 whole = value.integerValue();
    const int places = placesFor(value);
    if (places == 0) {
        return QString::number(whole);
    }
    const DecimalText text(value);
    const QStringView fraction =
        text.fraction().first(qMin<qsizetype>(places, text.fraction().size()));
    // -0.5 has the whole number 0: the sign comes from the text, but a cut
    // that leaves only zeros ("-0.04" at one place) shows no minus.
    const bool lostSign = text.negative() && whole >= 0 && firstNonZero(fraction) >= 0;
    // Made in one piece: a table formats every price of every row.
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), whole).ptr;
    QString result;
    result.reserve(qsizetype(written - digits.data()) + places + 2);
    if (lostSign) {
        result += u'-';
    }
    result += QLatin1StringView(digits.data(), written);
    result += u'.';
    result += fraction;
    result.resize(result.size() + places - fraction.size(), u'0');
    return result;
}
