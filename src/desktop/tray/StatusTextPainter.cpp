#include "tray/StatusTextPainter.h"

#include "presentation/ColorContrast.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {
// Outlines are made once at this size and scaled; they are unhinted anyway.
constexpr int ReferencePixels = 100;
constexpr double MinSqueeze = 0.78;
// A sign whose ink is shorter than this blurs into another letter.
constexpr double MinSignInk = 7.0;
// A layout with the sign is taken only if the number keeps this much of the
// size it would have alone.
constexpr double KeepNumber = 0.87;
// Enough for every sign, digit and size a panel asks for; a new font clears it.
constexpr qsizetype MaxCachedEntries = 512;

constexpr char16_t FullWidthYuan = u'\uFFE5';
constexpr char16_t Yuan = u'\u00A5';

double lineGap(int side)
{
    return std::max(1.0, side / 16.0);
}

QFont iconFont()
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(ReferencePixels);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

struct Glyph
{
    QPainterPath path;
    double advance = 0;
};

// Each character's outline and advance, per font. Main thread only, as all
// painting is. Fonts are told apart by comparison, not by their key text,
// which is slow to build.
class GlyphCache
{
public:
    const Glyph &glyph(const QFont &font, QChar c)
    {
        QHash<char16_t, Glyph> &glyphs = glyphsFor(font);
        auto it = glyphs.constFind(c.unicode());
        if (it == glyphs.constEnd()) {
            Glyph glyph;
            glyph.path.addText(0, 0, font, QString(c));
            glyph.advance = QFontMetricsF(font).horizontalAdvance(c);
            it = glyphs.insert(c.unicode(), glyph);
        }
        return *it;
    }

    // `text` laid out from x 0 on the baseline y 0. Digits and signs need no
    // shaping, so advancing glyph by glyph is what a shaper would do.
    QPainterPath line(const QFont &font, QStringView text)
    {
        QPainterPath path;
        double x = 0;
        for (QChar c : text) {
            const Glyph &g = glyph(font, c);
            path.addPath(g.path.translated(x, 0));
            x += g.advance;
        }
        return path;
    }

private:
    QHash<char16_t, Glyph> &glyphsFor(const QFont &font)
    {
        for (auto &[known, glyphs] : m_fonts) {
            if (known == font) {
                if (glyphs.size() >= MaxCachedEntries) {
                    glyphs.clear();
                }
                return glyphs;
            }
        }
        // The icon's font and the window's; a third means the desktop font changed.
        if (m_fonts.size() >= 2) {
            m_fonts.removeFirst();
        }
        m_fonts.append({font, {}});
        return m_fonts.last().second;
    }

    QList<std::pair<QFont, QHash<char16_t, Glyph>>> m_fonts;
};

// Outlines and advances depend on the font alone: every painter shares them.
GlyphCache &glyphCache()
{
    static GlyphCache cache;
    return cache;
}

// How a text of one shape fills a square of one side.
struct SquareLayout
{
    bool sign = false;     // whether the sign is drawn
    bool twoLines = false; // the sign above the number
    double numberScale = 0;
    double signScale = 0; // device pixels per reference pixel
    bool decimals = true; // whether the fraction is drawn
};

struct Parts
{
    QString sign;
    QString number;
};

Parts split(const QString &text)
{
    qsizetype signLength = 0;
    while (signLength < text.size() && !text.at(signLength).isDigit() &&
           text.at(signLength) != u'-') {
        ++signLength;
    }
    return {text.left(signLength), text.mid(signLength)};
}

// The number without its fraction, as the whole-number display cuts it; a
// mark after it (an old price's) stays.
QString withoutDecimals(const QString &number)
{
    const qsizetype point = number.indexOf(u'.');
    if (point < 0) {
        return number;
    }
    qsizetype end = point + 1;
    while (end < number.size() && number.at(end).isDigit()) {
        ++end;
    }
    return number.left(point) + number.mid(end);
}

// Room across a square: the whole side, or with both edges left free.
double roomAcross(int side, bool freeEdges)
{
    return side - 1.0 - (freeEdges ? 2.0 * std::max(1, side / 10) : 0.0);
}

// The digit with the widest ink, so that a layout made for one price holds
// for every price of the same length.
QChar widestDigit(const QFont &font)
{
    QChar widest = u'0';
    double width = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        const double w = glyphCache().glyph(font, QChar(d)).path.boundingRect().width();
        if (w > width) {
            width = w;
            widest = QChar(d);
        }
    }
    return widest;
}

SquareLayout computeSignLayout(const QFont &font, const Parts &guide, int side, bool freeEdges)
{
    GlyphCache &glyphs = glyphCache();
    const double room = side - 1.0;
    const double across = roomAcross(side, freeEdges);
    const auto fit = [room, across](const QRectF &box) {
        if (box.isEmpty()) {
            return 0.0;
        }
        return std::min(across / (box.width() * MinSqueeze), room / box.height());
    };

    const QRectF number = glyphs.line(font, guide.number).boundingRect();
    const double bare = fit(number);
    if (guide.sign.isEmpty() || guide.number.isEmpty()) {
        const double whole =
            fit(glyphs.line(font, QString(guide.sign + guide.number)).boundingRect());
        return {!guide.sign.isEmpty(), false, whole, whole};
    }

    const QRectF sign = glyphs.line(font, guide.sign).boundingRect();
    const double one = fit(glyphs.line(font, QString(guide.sign + guide.number)).boundingRect());
    if (one >= bare * KeepNumber) {
        return {true, false, one, one};
    }

    const double gap = lineGap(side);
    const double numberScale = std::min(bare, (room - gap - MinSignInk) / number.height());
    const double signScale =
        std::min({numberScale, (room - gap - number.height() * numberScale) / sign.height(),
                  across / (sign.width() * MinSqueeze)});
    if (numberScale >= bare * KeepNumber && sign.height() * signScale >= MinSignInk) {
        return {true, true, numberScale, signScale};
    }
    return {false, false, bare, 0};
}

SquareLayout computeLayout(const QFont &font, const Parts &guide, int side, bool freeEdges)
{
    const SquareLayout whole = computeSignLayout(font, guide, side, freeEdges);
    const QString integer = withoutDecimals(guide.number);
    if (integer == guide.number || integer.isEmpty()) {
        return whole;
    }
    const double ink = glyphCache().line(font, guide.number).boundingRect().height();
    if (ink * whole.numberScale >= StatusTextPainter::kMinDigitInk) {
        return whole;
    }
    SquareLayout cut = computeSignLayout(font, {guide.sign, integer}, side, freeEdges);
    cut.decimals = false;
    return cut;
}

const SquareLayout &layoutFor(const QFont &font, const Parts &parts, int side, bool freeEdges)
{
    static QHash<QString, SquareLayout> layouts;
    static QFont layoutFont;
    static QChar widest;
    if (layoutFont != font || widest.isNull()) {
        layoutFont = font;
        layouts.clear();
        widest = widestDigit(font);
    }
    Parts guide = parts;
    for (QChar &c : guide.number) {
        if (c.isDigit()) {
            c = widest;
        }
    }
    const QString key =
        guide.sign + u'|' + guide.number + u'|' + QString::number(side) + (freeEdges ? u'g' : u'-');
    auto it = layouts.constFind(key);
    if (it == layouts.constEnd()) {
        if (layouts.size() >= MaxCachedEntries) {
            layouts.clear();
        }
        it = layouts.insert(key, computeLayout(font, guide, side, freeEdges));
    }
    return *it;
}

void fillText(QPainter &painter, const QPainterPath &path, const QColor &color, double pixels)
{
    const QColor halo = StatusTextPainter::haloFor(color);
    if (halo.isValid()) {
        QPen pen(halo, std::max(1.4, pixels / 9.0));
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path, pen);
    }
    painter.fillPath(path, color);
}
} // namespace

QColor StatusTextPainter::haloFor(const QColor &color)
{
    const double l = ColorContrast::luminance(color);
    if (l < 0.18) {
        return QColor(255, 255, 255, 200);
    }
    if (l > 0.6) {
        return QColor(0, 0, 0, 150);
    }
    return {};
}

QString StatusTextPainter::drawnText(const QString &text, const QFont &font)
{
    if (!text.contains(QChar(FullWidthYuan))) {
        return text;
    }
    static QFont checkedFont;
    static std::optional<bool> hasYuan;
    if (!hasYuan || checkedFont != font) {
        checkedFont = font;
        hasYuan = QFontMetricsF(font).inFontUcs4(Yuan);
    }
    if (!*hasYuan) {
        return text;
    }
    QString drawn = text;
    drawn.replace(QChar(FullWidthYuan), QChar(Yuan));
    return drawn;
}

double StatusTextPainter::advance(const QString &text, const QFont &font)
{
    double width = 0;
    for (QChar c : drawnText(text, font)) {
        width += glyphCache().glyph(font, c).advance;
    }
    return width;
}

void StatusTextPainter::paint(QPainter &painter, const QRectF &rect, const QString &text,
                              const QColor &color, const QFont &font)
{
    const QString drawn = drawnText(text, font);
    const QPainterPath path = glyphCache().line(font, drawn);
    const QFontMetricsF metrics(font);
    const double width = advance(text, font);
    const QPointF baseline(rect.left() + (rect.width() - width) / 2.0,
                           rect.top() +
                               (rect.height() + metrics.ascent() - metrics.descent()) / 2.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillText(painter, path.translated(baseline), color, QFontInfo(font).pixelSize());
    painter.restore();
}

void StatusTextPainter::paintSquare(QPainter &painter, const QRect &square, const QString &text,
                                    const QColor &color, const SquareTextStyle &style)
{
    const int side = std::min(square.width(), square.height());
    if (text.isEmpty() || side < 5) {
        return;
    }
    const QFont font = iconFont();
    Parts parts = split(drawnText(text, font));
    const Parts guide = style.guide.isEmpty() ? parts : split(drawnText(style.guide, font));
    // One layout for every icon that shares the guide: the same sizes, the
    // same sign and decimals left out.
    const SquareLayout &layout = layoutFor(font, guide, side, style.gap);
    if (!layout.decimals) {
        parts.number = withoutDecimals(parts.number);
    }

    struct Line
    {
        QString text;
        double scale;
    };
    QList<Line> lines;
    if (layout.twoLines) {
        lines = {{parts.sign, layout.signScale}, {parts.number, layout.numberScale}};
    } else if (layout.sign) {
        lines = {{parts.sign + parts.number, layout.numberScale}};
    } else {
        lines = {{parts.number, layout.numberScale}};
    }

    GlyphCache &glyphs = glyphCache();
    QList<QPainterPath> paths;
    QList<QRectF> boxes;
    double total = lineGap(side) * double(lines.size() - 1);
    for (const Line &line : lines) {
        paths.append(glyphs.line(font, line.text));
        const QRectF box = paths.last().boundingRect();
        boxes.append(QRectF(box.topLeft() * line.scale, box.size() * line.scale));
        total += boxes.last().height();
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double room = roomAcross(side, style.gap);
    double top = square.top() + (square.height() - total) / 2.0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF &box = boxes.at(i);
        const double squeeze = box.width() > 0 ? std::min(1.0, room / box.width()) : 1.0;
        const double left =
            square.left() + (square.width() - box.width() * squeeze) / 2.0 - box.left() * squeeze;
        const double scale = lines.at(i).scale;
        const QTransform place(scale * squeeze, 0, 0, scale, left, top - box.top());
        fillText(painter, place.map(paths.at(i)), color, scale * ReferencePixels);
        top += box.height() + lineGap(side);
    }
    painter.restore();
}

QImage StatusTextPainter::squareImage(const QString &text, const QColor &color, int side,
                                      const SquareTextStyle &style)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSquare(painter, QRect(0, 0, side, side), text, color, style);
    return image;
}
