/*
 * Tests how the scroller's knob lights up and fades, where it is filled and how opaque it is.
 * KnobFade asks a scheduler for single-shot calls; ManualScheduler records them, and advanceTo
 * moves its clock and hands each due call back through fire, so 899 and 900 ms can be told apart
 * without waiting. FadeRig tests the fade alone, while other tests give the same scheduler to an
 * OverlayScroller and send it pointer events or render it into an image. The scheduler's fade
 * pointer has to be set before a call comes due.
 */
#include "layout/KnobFade.h"
#include "layout/OverlayKnob.h"
#include "widgets/OverlayScroller.h"

#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <map>

using namespace std::chrono_literals;

namespace {

// Single-shot calls on a clock that only moves when the test says so.
class ManualScheduler : public KnobFade::Scheduler
{
public:
    // Receives the calls that come due. It is set after construction, because KnobFade wants the
    // scheduler in its own constructor.
    KnobFade *fade = nullptr;
    std::chrono::milliseconds now{0};
    // Counts requests, not ticks that ran, and cancel does not lower it. That shows whether a fade
    // asks for one tick too many.
    int ticksScheduled = 0;

    void schedule(KnobFade::Call call, std::chrono::milliseconds delay) override
    {
        // There is one due time for each kind of call, so scheduling again replaces the old time:
        // moves at 0 and 400 ms leave a single end of hold, at 900.
        m_pending[call] = now + delay;
        if (call == KnobFade::Call::Tick) {
            ++ticksScheduled;
        }
    }
    // Erasing a key that is not there does nothing, so a call that is not pending may be cancelled
    // too.
    void cancel(KnobFade::Call call) override { m_pending.erase(call); }

    bool isPending(KnobFade::Call call) const { return m_pending.count(call) != 0; }
    bool isIdle() const { return m_pending.empty(); }

    // Runs every call that comes due up to `time`, in time order.
    void advanceTo(std::chrono::milliseconds time)
    {
        // The search starts afresh each round because fire may schedule a call that is also due.
        // Advancing to 10 s past a hold that ends at 1060 runs that end and then the ticks at
        // 1090, 1120 and so on, all in this loop.
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                // The strict comparison keeps the first of two calls due at the same time, which
                // in this map is the one with the lower enum value.
                if (it->second <= time && (next == m_pending.end() || it->second < next->second)) {
                    next = it;
                }
            }
            if (next == m_pending.end()) {
                break;
            }
            const KnobFade::Call call = next->first;
            // The clock stands at the due time, not yet at the target, while the call runs. A tick
            // asked for at 900 with a delay of 30 is then due at 930 even when advancing to 5000.
            now = next->second;
            // Removed before the call runs: a tick may schedule the next tick under the same key,
            // and erasing afterwards would lose it.
            m_pending.erase(next);
            fade->fire(call);
        }
        now = time;
    }

private:
    std::map<KnobFade::Call, std::chrono::milliseconds> m_pending;
};

struct FadeRig
{
    // Members are built in this order, so the scheduler and the counter exist before the fade that
    // uses them.
    ManualScheduler scheduler;
    int redraws = 0;
    // The callback holds this rig's address and the scheduler holds the address of fade, so a rig
    // must stay where it was built and not be copied.
    KnobFade fade{scheduler, [this] { ++redraws; }};
    FadeRig() { scheduler.fade = &fade; }
};

int alphaByte(const QImage &image, QPointF at)
{
    return qAlpha(image.pixel(at.toPoint()));
}

} // namespace

class TestOverlayScroller : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fillRect_data();
    void fillRect();
    void alpha_data();
    void alpha();

    void untouchedIsAtRest();
    void twoMovesThenFade_data();
    void twoMovesThenFade();
    void triggerDuringFadeRestartsHold();
    void enteringHoldsWithoutEnd();
    void entryKeepsEarlierEndOfHold();

    void pointerEventsDriveFade();
    void drawsOnlyTheKnob_data();
    void drawsOnlyTheKnob();
    void knobFollowsStyleSlider();
    void timersFadeBackToRest();
};

void TestOverlayScroller::fillRect_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QRectF>("knobPart");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("vertical") << QRectF(0, 0, 15, 200) << QRectF(0, 40, 15, 80)
                              << QRectF(3, 40, 9, 80);
    // The fill starts 3 in from the knob part, not from the bar: a part at x 2 gives 2 + 3 = 5. It
    // stays 9 wide although the part is only 11.
    QTest::newRow("vertical, knob off the left edge")
        << QRectF(0, 0, 15, 200) << QRectF(2, 10, 11, 30) << QRectF(5, 10, 9, 30);
    QTest::newRow("horizontal") << QRectF(0, 0, 200, 15) << QRectF(40, 0, 80, 15)
                                << QRectF(40, 6, 80, 6);
    // With equal sides the horizontal numbers apply, 6 down and 6 high, instead of 3 in and 9
    // wide.
    QTest::newRow("square counts as horizontal")
        << QRectF(0, 0, 15, 15) << QRectF(0, 0, 15, 15) << QRectF(0, 6, 15, 6);
}

void TestOverlayScroller::fillRect()
{
    QFETCH(QRectF, bounds);
    QFETCH(QRectF, knobPart);
    QFETCH(QRectF, expected);
    QCOMPARE(OverlayKnob::fillRect(bounds, knobPart), expected);
    QCOMPARE(OverlayKnob::Radius, 4.0);
}

void TestOverlayScroller::alpha_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("alpha");

    // Eleven values, from 0.3 at rest to 0.3 + 0.03 * 10 = 0.6 at full strength.
    for (int step = 0; step <= 10; ++step) {
        QTest::addRow("step %d", step) << step << 0.3 + 0.03 * step;
    }
}

void TestOverlayScroller::alpha()
{
    QFETCH(int, step);
    QFETCH(double, alpha);
    QVERIFY(qAbs(OverlayKnob::alpha(step) - alpha) < 1e-12);
}

void TestOverlayScroller::untouchedIsAtRest()
{
    FadeRig rig;
    QCOMPARE(rig.fade.animationStep(), 0);
    QCOMPARE(rig.fade.alpha(), OverlayKnob::alpha(0));
    QVERIFY(qAbs(rig.fade.alpha() - 0.3) < 1e-12);
    QVERIFY(!rig.fade.isScheduled());
    QVERIFY(!rig.fade.isFadeDisabled());
    QVERIFY(rig.scheduler.isIdle());
}

void TestOverlayScroller::twoMovesThenFade_data()
{
    QTest::addColumn<int>("atMs");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("redraws");

    // Moves at 0 and 400 ms; the hold ends at 900, then a tick every 30 ms.
    QTest::newRow("first move") << 0 << 10 << 1;
    // The first move's hold would have ended here. The move at 400 put the end off to 900, so the
    // step stays at 10 and only the two moves have redrawn.
    QTest::newRow("old end of hold passes") << 500 << 10 << 2;
    QTest::newRow("just before new end of hold") << 899 << 10 << 2;
    QTest::newRow("end of hold") << 900 << 9 << 3;
    QTest::newRow("first tick") << 930 << 8 << 4;
    // Step 0 is reached at 900 + 9 * 30 = 1170, but one more tick is already scheduled. It redraws
    // without changing the step and asks for no other, which makes 13 redraws: two moves, the end
    // of hold and ten ticks.
    QTest::newRow("ninth tick") << 1170 << 0 << 12;
    QTest::newRow("last tick") << 1200 << 0 << 13;
    QTest::newRow("long after") << 5000 << 0 << 13;
}

void TestOverlayScroller::twoMovesThenFade()
{
    QFETCH(int, atMs);
    QFETCH(int, step);
    QFETCH(int, redraws);

    FadeRig rig;
    rig.fade.showKnob();
    // The row at 0 ms looks at the state after a single move, so the second move is left out
    // there.
    if (atMs >= 400) {
        rig.scheduler.advanceTo(400ms);
        rig.fade.showKnob();
    }
    rig.scheduler.advanceTo(std::chrono::milliseconds(atMs));

    QCOMPARE(rig.fade.animationStep(), step);
    QCOMPARE(rig.redraws, redraws);
    if (atMs >= 1200) {
        QVERIFY(rig.scheduler.isIdle());
        QCOMPARE(rig.scheduler.ticksScheduled, 10);
        QVERIFY(qAbs(rig.fade.alpha() - 0.3) < 1e-12);
    }
}

void TestOverlayScroller::triggerDuringFadeRestartsHold()
{
    FadeRig rig;
    rig.fade.showKnob();
    rig.scheduler.advanceTo(560ms); // hold ended at 500, ticks at 530 and 560
    // The end of the hold takes the step to 9, and the two ticks to 8 and 7.
    QCOMPARE(rig.fade.animationStep(), 7);
    QVERIFY(rig.scheduler.isPending(KnobFade::Call::Tick));

    rig.fade.showKnob();
    QCOMPARE(rig.fade.animationStep(), 10);
    QVERIFY(rig.fade.isFadeDisabled());

    // The pending tick still runs, but schedules no further one.
    rig.scheduler.advanceTo(590ms);
    QVERIFY(!rig.scheduler.isPending(KnobFade::Call::Tick));
    QCOMPARE(rig.fade.animationStep(), 10);
    rig.scheduler.advanceTo(1059ms);
    QCOMPARE(rig.fade.animationStep(), 10);
    // Asked for at 500, 530 and 560. The tick that ran at 590 added none, since the fade was held
    // again by then.
    QCOMPARE(rig.scheduler.ticksScheduled, 3);

    // The hold restarted at 560, so it ends at 560 + 500 = 1060.
    rig.scheduler.advanceTo(1060ms);
    QCOMPARE(rig.fade.animationStep(), 9);
    rig.scheduler.advanceTo(10s);
    QCOMPARE(rig.fade.animationStep(), 0);
    QVERIFY(rig.scheduler.isIdle());
}

void TestOverlayScroller::enteringHoldsWithoutEnd()
{
    FadeRig rig;
    // Unlike showKnob, holdKnob schedules no end, so the passing of time alone cannot start the
    // fade.
    rig.fade.holdKnob();
    QCOMPARE(rig.fade.animationStep(), 10);
    QVERIFY(rig.fade.isFadeDisabled());
    QVERIFY(rig.scheduler.isIdle());
    QCOMPARE(rig.redraws, 1);

    rig.scheduler.advanceTo(60s);
    QCOMPARE(rig.fade.animationStep(), 10);

    // Leaving ends the hold half a second later.
    rig.fade.showKnob();
    rig.scheduler.advanceTo(60s + 499ms);
    QCOMPARE(rig.fade.animationStep(), 10);
    rig.scheduler.advanceTo(60s + 500ms);
    QCOMPARE(rig.fade.animationStep(), 9);
}

void TestOverlayScroller::entryKeepsEarlierEndOfHold()
{
    FadeRig rig;
    rig.fade.showKnob();
    rig.scheduler.advanceTo(100ms);
    // Entering does not cancel an end that is already pending: the move at 0 still ends the hold
    // at 500, not at 600.
    rig.fade.holdKnob();
    rig.scheduler.advanceTo(499ms);
    QCOMPARE(rig.fade.animationStep(), 10);
    rig.scheduler.advanceTo(500ms);
    QCOMPARE(rig.fade.animationStep(), 9);
    QVERIFY(!rig.fade.isFadeDisabled());
}

void TestOverlayScroller::pointerEventsDriveFade()
{
    // Declared before the scroller that uses it, so it is destroyed after it.
    ManualScheduler scheduler;
    OverlayScroller scroller(Qt::Vertical, scheduler);
    scheduler.fade = &scroller.fade();
    scroller.resize(15, 200);
    scroller.show();
    scroller.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&scroller));
    QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);

    QEnterEvent enter(QPointF(7, 50), QPointF(7, 50), scroller.mapToGlobal(QPointF(7, 50)));
    QCoreApplication::sendEvent(&scroller, &enter);
    QCOMPARE(scroller.fade().animationStep(), 10);
    QVERIFY(scheduler.isIdle());

    // The enter event alone left nothing scheduled; this move sets the end of the hold. The clock
    // still stands at 0, so it comes due at 500.
    QTest::mouseMove(&scroller, QPoint(7, 60));
    QVERIFY(scheduler.isPending(KnobFade::Call::EndOfHold));
    scheduler.advanceTo(500ms);
    QCOMPARE(scroller.fade().animationStep(), 9);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&scroller, &leave);
    // Leaving in the middle of a fade brings the knob back to full strength and starts a new hold,
    // which ends at 500 + 500 = 1000.
    QCOMPARE(scroller.fade().animationStep(), 10);
    QVERIFY(scroller.fade().isFadeDisabled());
    scheduler.advanceTo(10s);
    QCOMPARE(scroller.fade().animationStep(), 0);

    // Scrolling alone does not show the knob.
    scroller.setRange(0, 100);
    scroller.setValue(50);
    QCOMPARE(scroller.fade().animationStep(), 0);
    QVERIFY(scheduler.isIdle());
}

void TestOverlayScroller::drawsOnlyTheKnob_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<int>("knobAlpha");
    QTest::addColumn<QRgb>("outside");

    // Knob alpha as a byte: 0.3 * 255 = 76.5, taken as 77, and 0.6 * 255 = 153. Over a cleared,
    // opaque background the result is opaque as well, 255.
    QTest::newRow("at rest") << false << false << 77 << qRgba(0, 0, 0, 0);
    QTest::newRow("held") << true << false << 153 << qRgba(0, 0, 0, 0);
    QTest::newRow("cleared first") << false << true << 255 << qRgba(255, 255, 255, 255);
}

void TestOverlayScroller::drawsOnlyTheKnob()
{
    QFETCH(bool, held);
    QFETCH(bool, clear);
    QFETCH(int, knobAlpha);
    QFETCH(QRgb, outside);

    ManualScheduler scheduler;
    OverlayScroller scroller(Qt::Vertical, scheduler);
    scheduler.fade = &scroller.fade();
    scroller.resize(15, 200);
    scroller.setRange(0, 100);
    scroller.setPageStep(100);
    scroller.setShouldClearBackground(clear);
    if (held) {
        scroller.showScroller();
    }

    QImage image(scroller.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out of the flags, so the widget's background is not filled in
    // and the transparent image shows what the scroller itself paints.
    scroller.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const QRectF knob = scroller.knobFillRect();
    QCOMPARE(knob.width(), 9.0);
    const QRgb inside = image.pixel(knob.center().toPoint());
    QCOMPARE(qRed(inside), clear ? 178 : 0); // black at 0.3 over white
    QVERIFY(qAbs(alphaByte(image, knob.center()) - knobAlpha) <= 1);
    // Left of the knob and in the middle of the track: nothing but the background.
    QCOMPARE(image.pixel(1, int(knob.center().y())), outside);
    // The fill spans x 3 to 12, so columns 1 and 14 lie on either side of it.
    QCOMPARE(image.pixel(14, int(knob.center().y())), outside);
}

void TestOverlayScroller::knobFollowsStyleSlider()
{
    OverlayScroller vertical(Qt::Vertical);
    vertical.resize(15, 200);
    vertical.setRange(0, 300);
    vertical.setPageStep(100);
    vertical.setValue(150);
    const QRectF knob = vertical.knobFillRect();
    QCOMPARE(knob.width(), 9.0);
    QVERIFY(knob.top() > 0);
    QVERIFY(knob.bottom() < 200);

    // No arrow buttons: the knob reaches both ends of the bar.
    vertical.setValue(0);
    QCOMPARE(vertical.knobFillRect().top(), 0.0);
    vertical.setValue(300);
    QCOMPARE(vertical.knobFillRect().bottom(), 200.0);

    OverlayScroller horizontal(Qt::Horizontal);
    horizontal.resize(200, 15);
    horizontal.setRange(0, 300);
    horizontal.setPageStep(100);
    QCOMPARE(horizontal.knobFillRect().height(), 6.0);
    QCOMPARE(horizontal.knobFillRect().left(), 0.0);
}

void TestOverlayScroller::timersFadeBackToRest()
{
    OverlayScroller scroller(Qt::Vertical);
    scroller.showScroller();
    QCOMPARE(scroller.fade().animationStep(), 10);
    // This runs on real timers, so only the final state is checked. The fade needs about 500 + 9 *
    // 30 = 770 ms, well within the limit.
    QTRY_COMPARE_WITH_TIMEOUT(scroller.fade().animationStep(), 0, 5000);
    // Step 0 comes one tick before the last scheduled call has run, so this needs a wait of its
    // own.
    QTRY_VERIFY_WITH_TIMEOUT(!scroller.fade().isScheduled(), 5000);
    QCOMPARE(scroller.knobAlpha(), OverlayKnob::alpha(0));
}

QTEST_MAIN(TestOverlayScroller)
#include "TestOverlayScroller.moc"
