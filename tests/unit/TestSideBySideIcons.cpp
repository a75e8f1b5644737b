#include "presentation/ColorContrast.h"
#include "presentation/TrendColors.h"
#include "support/InkBounds.h"
#include "tray/StatusTextPainter.h"
#include "tray/TrayIconHost.h"

#include <QGuiApplication>
#include <QPalette>
#include <QtTest>

using TestSupport::inkBounds;

namespace {
const QColor Ink(0x16, 0xA0, 0x85);

// The bottom line of a square icon: the digits, below a sign drawn above them.
QRect digitBounds(const QImage &image)
{
    QRect box = inkBounds(image);
    int top = box.bottom();
    // Up from the bottom until a row without ink: the number's rows.
    for (int y = box.bottom(); y >= box.top(); --y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            ink = qAlpha(image.pixel(x, y)) > 0;
        }
        if (!ink) {
            break;
        }
        top = y;
    }
    return QRect(box.left(), top, box.width(), box.bottom() - top + 1);
}

QImage side(const QString &text, int pixels, const SquareTextStyle &style = {})
{
    return StatusTextPainter::squareImage(text, Ink, pixels, style);
}
} // namespace

// Several markets in an XEmbed tray, each its own square icon: legible side
// by side.
class TestSideBySideIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decimalsOnlyWhereLegible_data();
    void decimalsOnlyWhereLegible();
    void oneSizeForAll();
    void gapBetweenNeighbours_data();
    void gapBetweenNeighbours();
    void highlightKeepsContrast_data();
    void highlightKeepsContrast();
    void hostDrawsTheSharedSize();
};

void TestSideBySideIcons::decimalsOnlyWhereLegible_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("drawnAs"); // null: as it is
    QTest::newRow("two decimals at 22") << "$714.30" << 22 << "$714";
    QTest::newRow("two decimals at 20 (waybar)") << "$714.30" << 20 << "$714";
    QTest::newRow("one decimal at 22") << "$71.3" << 22 << "$71";
    QTest::newRow("yuan with decimals at 22")
        << QString::fromUtf8("\uFFE54341.90") << 22 << QString::fromUtf8("\uFFE54341");
    QTest::newRow("old price keeps its mark") << "$714.30?" << 22 << "$714?";
    QTest::newRow("two decimals at 64") << "$4.60" << 64 << QString();
    QTest::newRow("whole number at 22") << "$714" << 22 << QString();
}

// Where the fraction would shrink the digits below legibility it is cut (as
// the whole-number display cuts it); in a slot large enough it stays.
void TestSideBySideIcons::decimalsOnlyWhereLegible()
{
    QFETCH(QString, text);
    QFETCH(int, pixels);
    QFETCH(QString, drawnAs);
    const QImage drawn = side(text, pixels);
    QVERIFY(!inkBounds(drawn).isEmpty());
    if (drawnAs.isNull()) {
        if (text.contains(u'.')) {
            QVERIFY(drawn != side(text.left(text.indexOf(u'.')), pixels));
        }
        return;
    }
    QCOMPARE(drawn, side(drawnAs, pixels));
    QVERIFY(digitBounds(drawn).height() >= StatusTextPainter::kMinDigitInk - 1);
}

// Alone each price takes the largest size it fits; side by side, sharing the
// longest one's, their digits stand equally tall.
void TestSideBySideIcons::oneSizeForAll()
{
    const QStringList prices{"$1", "$24", "$714"};
    QSet<int> aloneHeights;
    QSet<int> sharedHeights;
    for (const QString &price : prices) {
        aloneHeights << digitBounds(side(price, 22)).height();
        const QRect shared = digitBounds(side(price, 22, {"$714", true}));
        QVERIFY(!shared.isEmpty());
        sharedHeights << shared.height();
    }
    QVERIFY(aloneHeights.size() > 1);
    QCOMPARE(sharedHeights.size(), 1);
}

void TestSideBySideIcons::gapBetweenNeighbours_data()
{
    QTest::addColumn<int>("pixels");
    QTest::newRow("22") << 22;
    QTest::newRow("24") << 24;
    QTest::newRow("44") << 44;
}

// Side by side the icons abut; each keeps its edges free, so two numbers
// never read as one ("1.004.60").
void TestSideBySideIcons::gapBetweenNeighbours()
{
    QFETCH(int, pixels);
    const SquareTextStyle style{"$714", true};
    int least = pixels;
    for (const QString &price : {QString("$714"), QString("$888"), QString("$1")}) {
        const QRect ink = inkBounds(side(price, pixels, style));
        least = std::min({least, ink.left(), pixels - 1 - ink.right()});
    }
    // Two neighbours: at least four clear columns between their inks.
    QVERIFY2(2 * least >= 4, qPrintable(QString::number(least)));
    // Alone, an icon still uses its whole slot.
    const QRect alone = inkBounds(side("$888", pixels));
    QVERIFY(alone.width() > inkBounds(side("$888", pixels, style)).width());
}

void TestSideBySideIcons::highlightKeepsContrast_data()
{
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("text");
    QTest::newRow("Fusion blue, white number") << QColor(0x30, 0x8C, 0xC6) << QColor(Qt::white);
    QTest::newRow("light blue, white number") << QColor(0x8C, 0xC8, 0xF0) << QColor(Qt::white);
    QTest::newRow("dark highlight, black number") << QColor(0x20, 0x20, 0x60) << QColor(Qt::black);
    QTest::newRow("dark blue, white number") << QColor(0x1A, 0x3E, 0x6E) << QColor(Qt::white);
}

// While the popover is open the icon carries the highlight; the number on it
// reads at 4.5:1 at least, and a highlight that reads already stays as it is.
void TestSideBySideIcons::highlightKeepsContrast()
{
    QFETCH(QColor, highlight);
    QFETCH(QColor, text);
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Highlight, highlight);
    QGuiApplication::setPalette(palette);
    TrayIconHost host;
    host.setLabel("$812", text, QFont());
    host.setHighlighted(true);
    const QColor drawn = host.content().highlight;
    QVERIFY2(ColorContrast::ratio(drawn, host.content().color) >= 4.5, qPrintable(drawn.name()));
    if (ColorContrast::ratio(highlight, text) >= 4.5) {
        QCOMPARE(drawn, highlight);
    } else {
        // Still the theme's hue.
        QVERIFY(qAbs(drawn.toHsl().hslHue() - highlight.toHsl().hslHue()) <= 2);
    }
}

void TestSideBySideIcons::hostDrawsTheSharedSize()
{
    TrayIconHost host;
    host.setLabel("$1.00", Ink, QFont());
    const QImage alone = host.icon().pixmap(QSize(22, 22), 1.0).toImage();
    host.setSharedTextGuide("$714.30");
    QCOMPARE(host.content().guide, QString("$714.30"));
    const QImage shared = host.icon().pixmap(QSize(22, 22), 1.0).toImage();
    QVERIFY(shared != alone);
    QCOMPARE(shared.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             side("$1.00", 22, {"$714.30", true}));
    host.setSharedTextGuide(QString());
    QCOMPARE(host.icon().pixmap(QSize(22, 22), 1.0).toImage(), alone);
}

QTEST_MAIN(TestSideBySideIcons)
#include "TestSideBySideIcons.moc"
