#pragma once

#include "layout/KnobFade.h"

#include <QScrollBar>
#include <memory>

// A scroll bar that paints only a thin, translucent dark knob with rounded
// ends: no groove, no arrows. The knob brightens while the pointer is over
// it and fades back to a dim resting state; it never disappears. Scrolling
// alone does not brighten it.
class OverlayScroller : public QScrollBar
{
    Q_OBJECT

public:
    explicit OverlayScroller(QWidget *parent = nullptr);
    explicit OverlayScroller(Qt::Orientation orientation, QWidget *parent = nullptr);
    // Runs the fade on `scheduler` instead of on timers; it must outlive the scroller.
    OverlayScroller(Qt::Orientation orientation, KnobFade::Scheduler &scheduler,
                    QWidget *parent = nullptr);
    ~OverlayScroller() override;

    bool shouldClearBackground() const { return m_shouldClearBackground; }
    // Fill the whole bar with white before the knob, for use over nothing.
    void setShouldClearBackground(bool clear);

    // Shows the knob as a pointer movement does.
    void showScroller();

    // The rectangle the knob fills, in the scroller's coordinates.
    QRectF knobFillRect() const;
    double knobAlpha() const { return m_fade.alpha(); }

    KnobFade &fade() { return m_fade; }
    const KnobFade &fade() const { return m_fade; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    class TimerScheduler;

    OverlayScroller(Qt::Orientation orientation, std::unique_ptr<TimerScheduler> timers,
                    KnobFade::Scheduler *scheduler, QWidget *parent);
    // Pointer events count only while the application is active.
    bool tracksPointer() const;

    std::unique_ptr<TimerScheduler> m_timers;
    KnobFade m_fade;
    bool m_shouldClearBackground = false;
};
