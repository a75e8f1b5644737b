#include "presentation/ColorContrast.h"

#include <QTest>

class TestColorContrast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withContrast_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<bool>("changed");
        QTest::newRow("already enough") << QColor(Qt::black) << QColor(Qt::white) << 4.5 << false;
        QTest::newRow("light on light, darkened")
            << QColor(0x30, 0x8C, 0xC6) << QColor(Qt::white) << 4.5 << true;
        QTest::newRow("dark on dark, lightened")
            << QColor(0x30, 0x8C, 0xC6) << QColor(Qt::black) << 7.0 << true;
        QTest::newRow("the same colour")
            << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 4.5 << true;
        QTest::newRow("no foreground") << QColor(0x30, 0x8C, 0xC6) << QColor() << 4.5 << false;
    }

    // The contrast reached, and the same answer however often and in whatever
    // order it is asked (the answers are kept).
    void withContrast()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        QFETCH(double, minimum);
        QFETCH(bool, changed);
        const QColor first = ColorContrast::withContrast(background, foreground, minimum);
        QCOMPARE(first != background, changed);
        if (foreground.isValid()) {
            QVERIFY(ColorContrast::ratio(first, foreground) >= minimum);
        }
        // Other questions in between, more than the answers kept.
        for (int i = 0; i < 8; ++i) {
            ColorContrast::withContrast(QColor(20 * i, 200, 40), QColor(Qt::white), 4.5 + i);
        }
        QCOMPARE(ColorContrast::withContrast(background, foreground, minimum), first);
        QCOMPARE(ColorContrast::withContrast(background, foreground, minimum), first);
        // Another minimum is another question.
        if (changed) {
            QVERIFY(ColorContrast::withContrast(background, foreground, minimum + 3) != first);
        }
    }
};

QTEST_APPLESS_MAIN(TestColorContrast)
#include "TestColorContrast.moc"
