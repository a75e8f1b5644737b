#include "tray/StatusTextPainter.h"

#include <QGuiApplication>
#include <QtTest>

namespace {
// Bounding box of the pixels that have any ink.
QRect inkBounds(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Whether some pixel is close to `color` (the glyph fill, not its halo).
bool hasColour(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() == 255 && qAbs(c.red() - color.red()) < 8 &&
                qAbs(c.green() - color.green()) < 8 && qAbs(c.blue() - color.blue()) < 8) {
                return true;
            }
        }
    }
    return false;
}
} // namespace

class TestStatusTextPainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void squareImage_data();
    void squareImage();
    void halo_data();
    void halo();
    void iconHasTraySizes();
};

void TestStatusTextPainter::squareImage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("side");
    QTest::newRow("yuan LTC at 22")
        << QString::fromUtf8("\uFFE5150") << QColor(0x16, 0xA0, 0x85) << 22;
    QTest::newRow("yuan BTC at 22")
        << QString::fromUtf8("\uFFE54349") << QColor(0xE7, 0x4C, 0x3C) << 22;
    QTest::newRow("dollars at 44") << QStringLiteral("$812") << QColor(Qt::black) << 44;
    QTest::newRow("long at 22") << QString::fromUtf8("\uFFE527345") << QColor(Qt::white) << 22;
    QTest::newRow("negative at 24") << QStringLiteral("$-3") << QColor(0xE7, 0x4C, 0x3C) << 24;
}

void TestStatusTextPainter::squareImage()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QFETCH(int, side);
    const QImage image = StatusTextPainter::squareImage(text, color, side);
    QCOMPARE(image.size(), QSize(side, side));
    const QRect ink = inkBounds(image);
    QVERIFY(!ink.isEmpty());
    // Large enough to read: the text fills most of the slot.
    QVERIFY2(ink.width() >= side / 2 || ink.height() >= side / 2,
             qPrintable(QString("ink %1x%2").arg(ink.width()).arg(ink.height())));
    QVERIFY(hasColour(image, color));
}

void TestStatusTextPainter::halo_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("halo"); // -1 none, 0 dark, 1 light
    QTest::newRow("neutral black gets a light halo") << QColor(Qt::black) << 1;
    QTest::newRow("white gets a dark halo") << QColor(Qt::white) << 0;
    QTest::newRow("rise colour reads as it is") << QColor(0x16, 0xA0, 0x85) << -1;
    QTest::newRow("fall colour reads as it is") << QColor(0xE7, 0x4C, 0x3C) << -1;
}

void TestStatusTextPainter::halo()
{
    QFETCH(QColor, color);
    QFETCH(int, halo);
    const QColor found = StatusTextPainter::haloFor(color);
    if (halo < 0) {
        QVERIFY(!found.isValid());
        return;
    }
    QVERIFY(found.isValid());
    QCOMPARE(found.lightness() > 128, halo == 1);
}

void TestStatusTextPainter::iconHasTraySizes()
{
    const QIcon icon = StatusTextPainter::squareIcon(QStringLiteral("$812"), Qt::black);
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(22, 22)));
    QVERIFY(sizes.contains(QSize(44, 44)));
    QCOMPARE(icon.pixmap(QSize(22, 22), 1.0).size(), QSize(22, 22));
}

QTEST_MAIN(TestStatusTextPainter)
#include "TestStatusTextPainter.moc"
