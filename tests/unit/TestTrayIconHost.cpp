#include "presentation/StatusText.h"
#include "presentation/TrendColors.h"
#include "tray/TrayIconHost.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QtTest>

namespace {
QImage slot(const QIcon &icon)
{
    QImage image(22, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, 22, 22));
    return image;
}
} // namespace

class TestTrayIconHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void unchangedPriceInPanelColour_data();
    void unchangedPriceInPanelColour();
    void oneIconForEveryRefresh();
};

void TestTrayIconHost::initTestCase()
{
    // A theme whose text colour is neither black nor white.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::WindowText, QColor(0xC0, 0xFF, 0xEE));
    QGuiApplication::setPalette(palette);
}

void TestTrayIconHost::unchangedPriceInPanelColour_data()
{
    QTest::addColumn<QColor>("logical");
    QTest::addColumn<QColor>("drawn");
    QTest::newRow("neutral") << TrendColors::statusFlat() << QColor(0xC0, 0xFF, 0xEE);
    QTest::newRow("rise") << TrendColors::statusRise() << TrendColors::statusRise();
    QTest::newRow("fall") << TrendColors::fall() << TrendColors::fall();
    QTest::newRow("popover open") << QColor(Qt::white) << QColor(Qt::white);
}

// The logical black of an unchanged price is drawn in the panel's text
// colour (here, with no tray to ask, the palette's); trend colours stay.
void TestTrayIconHost::unchangedPriceInPanelColour()
{
    QFETCH(QColor, logical);
    QFETCH(QColor, drawn);
    TrayIconHost host;
    host.setLabel(QStringLiteral("\uFFE5150"), logical, QFont());
    QCOMPARE(host.content().text, QStringLiteral("\uFFE5150"));
    QCOMPARE(host.content().color, drawn);
}

// Qt keeps a pixmap per icon it is given; the host gives it one icon for the
// run and changes what that icon paints.
void TestTrayIconHost::oneIconForEveryRefresh()
{
    TrayIconHost host;
    host.setLabel(QStringLiteral("\uFFE5150"), TrendColors::statusRise(), QFont());
    const qint64 key = host.icon().cacheKey();
    const QImage first = slot(host.icon());
    host.setLabel(QStringLiteral("\uFFE5149"), TrendColors::fall(), QFont());
    QCOMPARE(host.icon().cacheKey(), key);
    const QImage second = slot(host.icon());
    QVERIFY(first != second);
    host.setHighlighted(true);
    QCOMPARE(host.icon().cacheKey(), key);
    QVERIFY(slot(host.icon()) != second);
}

QTEST_MAIN(TestTrayIconHost)
#include "TestTrayIconHost.moc"
