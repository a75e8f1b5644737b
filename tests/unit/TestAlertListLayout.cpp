/*
 * Replays lists of add and remove steps against AlertListLayout and checks the resulting geometry
 * without a GUI. The layout object tracks the rows and the y of the next one, while the test holds
 * the container height in a local variable, as the layout only returns new heights. Each data row
 * gives the steps and the expected end state, in rows 30 apart at x 10.
 */
#include "layout/AlertListLayout.h"

#include <QTest>

// Replays a list of "add" / "remove N" steps the way the alerts pane does:
// the container grows after each add and is resized after each removal.
class TestAlertListLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notStartedIsAtZero();
    void startIsDoneOnce();
    void steps_data();
    void steps();
};

void TestAlertListLayout::notStartedIsAtZero()
{
    const AlertListLayout layout;
    QVERIFY(!layout.isStarted());
    QCOMPARE(layout.originX(), 0.0);
    QCOMPARE(layout.originY(), 0.0);
    QCOMPARE(layout.rowCount(), 0);
}

void TestAlertListLayout::startIsDoneOnce()
{
    AlertListLayout layout;
    layout.start();
    QCOMPARE(layout.originX(), 10.0);
    layout.placeRow();
    layout.placeRow();
    // A repeated start() must not rewind the layout: two placed rows leave the next y at 2 x 30 =
    // 60.
    layout.start();
    QCOMPARE(layout.originY(), 60.0);
    QCOMPARE(layout.rowCount(), 2);
}

void TestAlertListLayout::steps_data()
{
    QTest::addColumn<double>("viewHeight");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<double>>("rowY");
    QTest::addColumn<double>("originY");
    QTest::addColumn<double>("containerHeight");

    const QStringList three{"add", "add", "add"};
    const QStringList seven{"add", "add", "add", "add", "add", "add", "add"};

    // The container starts as the view less 10, as the pane's file has it.
    QTest::newRow("three rows") << 100.0 << three << QList<double>{0, 30, 60} << 90.0 << 90.0;
    // Four rows end at 120, past the view of 100, so the container becomes 120 + 30 = 150, one
    // spare row below the last.
    QTest::newRow("fourth row grows")
        << 100.0 << (three + QStringList{"add"}) << QList<double>{0, 30, 60, 90} << 120.0 << 150.0;
    QTest::newRow("fifth row grows again") << 100.0 << (three + QStringList{"add", "add"})
                                           << QList<double>{0, 30, 60, 90, 120} << 150.0 << 180.0;
    // Growth needs the rows to pass the view height strictly: 90 against 90 does nothing, and the
    // container stays at 90 - 10 = 80.
    QTest::newRow("exactly full does not grow")
        << 90.0 << three << QList<double>{0, 30, 60} << 90.0 << 80.0;
    QTest::newRow("remove second of three")
        << 100.0 << (three + QStringList{"remove 1"}) << QList<double>{0, 30} << 60.0 << 90.0;
    QTest::newRow("remove first of three")
        << 100.0 << (three + QStringList{"remove 0"}) << QList<double>{0, 30} << 60.0 << 90.0;
    QTest::newRow("remove last of three")
        << 100.0 << (three + QStringList{"remove 2"}) << QList<double>{0, 30} << 60.0 << 90.0;
    // Whichever row goes, the six left close up to 0 to 150. The container is then exactly their
    // 180, without the spare 30 that an add leaves.
    for (int i = 0; i < 7; ++i) {
        QTest::addRow("seven rows, remove %d", i)
            << 100.0 << (seven + QStringList{QStringLiteral("remove %1").arg(i)})
            << QList<double>{0, 30, 60, 90, 120, 150} << 180.0 << 180.0;
    }
    QTest::newRow("remove only row")
        << 100.0 << QStringList{"add", "remove 0"} << QList<double>{} << 0.0 << 90.0;
    QTest::newRow("add after removing only row")
        << 100.0 << QStringList{"add", "remove 0", "add"} << QList<double>{0} << 30.0 << 90.0;
    // The new row lands at 60, not 90, because a removal also moves the next y back by one row.
    QTest::newRow("add after removing a middle row")
        << 100.0 << (three + QStringList{"remove 1", "add"}) << QList<double>{0, 30, 60} << 90.0
        << 90.0;
    QTest::newRow("shrinks back below the view")
        << 100.0 << (three + QStringList{"add", "remove 0"}) << QList<double>{0, 30, 60} << 90.0
        << 90.0;
}

void TestAlertListLayout::steps()
{
    QFETCH(double, viewHeight);
    QFETCH(QStringList, steps);
    QFETCH(QList<double>, rowY);
    QFETCH(double, originY);
    QFETCH(double, containerHeight);

    AlertListLayout layout;
    double container = viewHeight - 10.0;
    for (const QString &step : std::as_const(steps)) {
        if (step == "add") {
            layout.start();
            // Read before placeRow(), which moves originY() on to the following row.
            const double expectedY = layout.originY();
            QCOMPARE(layout.placeRow(), QPointF(10.0, expectedY));
            // An empty result means the rows still fit, so the container keeps its height.
            if (const auto grown = layout.grownContainerHeight(viewHeight)) {
                container = *grown;
            }
        } else {
            layout.removeRow(step.section(' ', 1).toInt());
            container = layout.shrunkContainerHeight(viewHeight);
        }
    }

    // The counts are compared first, since a failed QCOMPARE returns and the loop then never asks
    // for a row that is not there.
    QCOMPARE(layout.rowCount(), rowY.size());
    for (qsizetype i = 0; i < rowY.size(); ++i) {
        QCOMPARE(layout.rowOrigin(i), QPointF(10.0, rowY.at(i)));
    }
    QCOMPARE(layout.originY(), originY);
    QCOMPARE(container, containerHeight);
}

QTEST_GUILESS_MAIN(TestAlertListLayout)
#include "TestAlertListLayout.moc"
