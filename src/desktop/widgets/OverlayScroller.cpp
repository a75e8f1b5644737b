/*
 * Paints a scroll bar as a single rounded knob whose opacity comes from a KnobFade. Pointer events
 * and showScroller() tell the fade to hold or show the knob; the fade works through a scheduler
 * and is given update() as its callback, and paintEvent() then reads the alpha reached so far. The
 * scheduler is either the scroller's own pair of timers or one passed in. The knob's rectangle is
 * not stored: it is worked out from the style's slider part whenever it is needed.
 */
#include "widgets/OverlayScroller.h"

#include "layout/OverlayKnob.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

namespace {

// An overlay bar has no arrow buttons, so the knob may use the whole length;
// the style's own bar keeps an arrow's room free at each end. "Transient" is
// the style's word for exactly this kind of bar.
class OverlayScrollerStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ScrollBar_Transient) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The fade's delayed calls on single-shot timers; they die with the scroller,
// which cancels whatever is pending.
class OverlayScroller::TimerScheduler : public KnobFade::Scheduler
{
public:
    TimerScheduler()
    {
        // Single-shot, so that one schedule() gives at most one call; precise, because Qt's
        // default coarse timers may drift by some percent, which shows in short fade steps.
        for (QTimer *timer : {&m_endOfHold, &m_tick}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
        }
    }

    // The lambdas keep the fade by reference and have no context object, so these connections end
    // only with the timers. The fade must be alive whenever the event loop can fire them.
    void connectTo(KnobFade &fade)
    {
        QObject::connect(&m_endOfHold, &QTimer::timeout,
                         [&fade] { fade.fire(KnobFade::Call::EndOfHold); });
        QObject::connect(&m_tick, &QTimer::timeout, [&fade] { fade.fire(KnobFade::Call::Tick); });
    }

    void schedule(KnobFade::Call call, std::chrono::milliseconds delay) override
    {
        // Starting a QTimer that is already running restarts it, so a second request for the same
        // call replaces the pending one.
        timer(call).start(delay);
    }
    void cancel(KnobFade::Call call) override { timer(call).stop(); }

private:
    QTimer &timer(KnobFade::Call call)
    {
        return call == KnobFade::Call::EndOfHold ? m_endOfHold : m_tick;
    }

    QTimer m_endOfHold;
    QTimer m_tick;
};

OverlayScroller::OverlayScroller(QWidget *parent)
    : OverlayScroller(Qt::Vertical, parent)
{}

OverlayScroller::OverlayScroller(Qt::Orientation orientation, QWidget *parent)
    : OverlayScroller(orientation, std::make_unique<TimerScheduler>(), nullptr, parent)
{}

OverlayScroller::OverlayScroller(Qt::Orientation orientation, KnobFade::Scheduler &scheduler,
                                 QWidget *parent)
    : OverlayScroller(orientation, nullptr, &scheduler, parent)
{}

// The public constructors pass either timers or a scheduler, not both. m_timers is declared before
// m_fade, so the scheduler exists before the fade takes a reference to it and is destroyed after
// the fade.
OverlayScroller::OverlayScroller(Qt::Orientation orientation,
                                 std::unique_ptr<TimerScheduler> timers,
                                 KnobFade::Scheduler *scheduler, QWidget *parent)
    : QScrollBar(orientation, parent)
    , m_timers(std::move(timers))
    , m_fade(scheduler ? *scheduler : *m_timers, [this] { update(); })
{
    // setStyle() does not take ownership; the parent set here is what deletes the style.
    auto *style = new OverlayScrollerStyle;
    style->setParent(this);
    setStyle(style);
    // Moves over the bar count even with no button down.
    setMouseTracking(true);
    // Whatever lies under the bar shows around the knob.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    if (m_timers) {
        m_timers->connectTo(m_fade);
    }
}

// Defined here because unique_ptr needs the complete TimerScheduler to delete it, and the header
// only declares that class.
OverlayScroller::~OverlayScroller() = default;

void OverlayScroller::setShouldClearBackground(bool clear)
{
    if (m_shouldClearBackground != clear) {
        m_shouldClearBackground = clear;
        update();
    }
}

void OverlayScroller::showScroller()
{
    // Unlike the pointer events, this does not ask tracksPointer(), so it also works while the
    // application is inactive.
    m_fade.showKnob();
}

QRectF OverlayScroller::knobFillRect() const
{
    // The option carries the current range, value and page step, so the knob follows every scroll
    // without any bookkeeping here.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knobPart =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    return OverlayKnob::fillRect(QRectF(rect()), QRectF(knobPart));
}

void OverlayScroller::paintEvent(QPaintEvent *)
{
    // The base class's paintEvent() is not called, as it would have the style draw its own bar.
    QPainter painter(this);
    if (m_shouldClearBackground) {
        painter.fillRect(rect(), Qt::white);
    }
    QColor color(Qt::black);
    color.setAlphaF(float(m_fade.alpha()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(knobFillRect(), OverlayKnob::Radius, OverlayKnob::Radius);
}

void OverlayScroller::enterEvent(QEnterEvent *event)
{
    QScrollBar::enterEvent(event);
    if (tracksPointer()) {
        m_fade.holdKnob();
    }
}

void OverlayScroller::leaveEvent(QEvent *event)
{
    QScrollBar::leaveEvent(event);
    if (tracksPointer()) {
        m_fade.showKnob();
    }
}

void OverlayScroller::mouseMoveEvent(QMouseEvent *event)
{
    QScrollBar::mouseMoveEvent(event);
    if (tracksPointer()) {
        m_fade.showKnob();
    }
}

bool OverlayScroller::tracksPointer() const
{
    // Asked anew at each event, so a change of activation counts from the next one. The base class
    // handles the event in either case.
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}
