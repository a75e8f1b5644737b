#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

// The status text as the status item lays it out: string, colour, font and a
// frame that fits the text. It draws nothing itself; the host shows it.
class PriceLabel
{
public:
    PriceLabel();

    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    const QColor &textColor() const { return m_textColor; }
    void setTextColor(const QColor &color) { m_textColor = color; }

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    const QFont &font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }

    const QRect &frame() const { return m_frame; }
    // Width and height become those of the text in the label's font; the
    // origin stays.
    void sizeToFit();

    // The label's font: the system font, 14 px high (macOS points are our
    // device-independent pixels).
    static QFont systemFont();
    // Width the label takes for `text` in `font`, with the field's inner padding.
    static int fittedWidth(const QString &text, const QFont &font);

private:
    QString m_text;
    QColor m_textColor;
    QFont m_font;
    QRect m_frame;
    bool m_hidden = true;
    // What the frame was last fitted to.
    bool m_fitted = false;
    QString m_fittedText;
    QFont m_fittedFont;
};
