#include "statusbar/PriceLabel.h"

#include "tray/StatusTextPainter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <cmath>

namespace {
// A text field keeps two pixels free on either side of its text.
constexpr int Padding = 2;
} // namespace

PriceLabel::PriceLabel()
    : m_textColor(Qt::black)
    , m_font(systemFont())
    , m_frame(0, 3, 50, 22)
{}

QFont PriceLabel::systemFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    return font;
}

int PriceLabel::fittedWidth(const QString &text, const QFont &font)
{
    // Measured as drawn: with the plain yuan sign (no CJK face loaded for it),
    // from advances kept across refreshes.
    return int(std::ceil(StatusTextPainter::advance(text, font))) + 2 * Padding;
}

void PriceLabel::sizeToFit()
{
    // Most refreshes bring the text the label already fits; measuring it
    // again would look the font up for nothing.
    if (m_fitted && m_fittedText == m_text && m_fittedFont == m_font) {
        return;
    }
    m_fitted = true;
    m_fittedText = m_text;
    m_fittedFont = m_font;
    const QFontMetricsF metrics(m_font);
    m_frame.setSize(QSize(fittedWidth(m_text, m_font), int(std::ceil(metrics.height()))));
}
