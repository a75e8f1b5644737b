#include "support/InkBounds.h"
#include "tray/StatusIconEngine.h"
#include "tray/StatusTextPainter.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QtTest>

using TestSupport::inkBounds;

namespace {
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
    void signOnlyWhereLegible_data();
    void signOnlyWhereLegible();
    void yuanNeedsNoCjkFace();
    void oneIconNewContents();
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

void TestStatusTextPainter::signOnlyWhereLegible_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("signDrawn");
    QTest::newRow("three digits at 22") << QString::fromUtf8("\uFFE5150") << 22 << true;
    QTest::newRow("four digits at 22") << QString::fromUtf8("\uFFE54349") << 22 << true;
    QTest::newRow("five digits at 22") << QString::fromUtf8("\uFFE527345") << 22 << false;
    QTest::newRow("five digits at 44") << QString::fromUtf8("\uFFE527345") << 44 << true;
    QTest::newRow("dollars at 16") << QStringLiteral("$4349") << 16 << false;
}

// Where the sign would blur, the number alone gets the whole slot.
void TestStatusTextPainter::signOnlyWhereLegible()
{
    QFETCH(QString, text);
    QFETCH(int, side);
    QFETCH(bool, signDrawn);
    const QColor color(0x16, 0xA0, 0x85);
    const QImage withSign = StatusTextPainter::squareImage(text, color, side);
    const QImage bare = StatusTextPainter::squareImage(text.mid(1), color, side);
    QCOMPARE(withSign != bare, signDrawn);
}

// The plain yuan sign is the same sign; drawn from the icon font, it needs no
// CJK face in the tray.
void TestStatusTextPainter::yuanNeedsNoCjkFace()
{
    const QColor color(0xE7, 0x4C, 0x3C);
    const QImage fullWidth =
        StatusTextPainter::squareImage(QString::fromUtf8("\uFFE5150"), color, 22);
    const QImage plain = StatusTextPainter::squareImage(QString::fromUtf8("\u00A5150"), color, 22);
    QCOMPARE(fullWidth, plain);
}

// The host keeps one icon; what it paints follows the content it reads.
void TestStatusTextPainter::oneIconNewContents()
{
    auto content = std::make_shared<StatusIconContent>();
    content->text = QStringLiteral("$812");
    content->color = Qt::white;
    const QIcon icon(new StatusIconEngine(content));
    const QImage first = icon.pixmap(QSize(22, 22), 1.0).toImage();
    QCOMPARE(first.size(), QSize(22, 22));
    QVERIFY(!inkBounds(first).isEmpty());
    QCOMPARE(icon.pixmap(QSize(22, 22), 1.0).toImage(), first);

    content->text = QStringLiteral("$813");
    ++content->version;
    const QImage second = icon.pixmap(QSize(22, 22), 1.0).toImage();
    QVERIFY(second != first);
    QCOMPARE(second.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             StatusIconEngine::render(*content, 22));
    QCOMPARE(icon.pixmap(QSize(32, 32), 1.0).size(), QSize(32, 32));

    // A price that comes back shows as it did; the same text in another
    // colour or highlighted is another image.
    content->text = QStringLiteral("$812");
    ++content->version;
    QCOMPARE(icon.pixmap(QSize(22, 22), 1.0).toImage(), first);
    content->color = QColor(0xE7, 0x4C, 0x3C);
    ++content->version;
    QCOMPARE(icon.pixmap(QSize(22, 22), 1.0)
                 .toImage()
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied),
             StatusIconEngine::render(*content, 22));
    content->highlighted = true;
    content->highlight = Qt::blue;
    ++content->version;
    QCOMPARE(icon.pixmap(QSize(22, 22), 1.0)
                 .toImage()
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied),
             StatusIconEngine::render(*content, 22));
}

QTEST_MAIN(TestStatusTextPainter)
#include "TestStatusTextPainter.moc"
