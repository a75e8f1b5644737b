#include "layout/KnobFade.h"

#include "layout/OverlayKnob.h"

KnobFade::KnobFade(Scheduler &scheduler, std::function<void()> redraw)
    : m_scheduler(scheduler)
    , m_redraw(std::move(redraw))
{}

void KnobFade::showKnob()
{
    m_animationStep = OverlayKnob::BrightestStep;
    m_disableFade = true;
    updateKnob();
    m_scheduler.cancel(Call::EndOfHold);
    m_scheduler.schedule(Call::EndOfHold, HoldTime);
}

void KnobFade::holdKnob()
{
    m_animationStep = OverlayKnob::BrightestStep;
    m_disableFade = true;
    updateKnob();
}

void KnobFade::fire(Call call)
{
    switch (call) {
    case Call::EndOfHold:
        showKnobAfterDelay();
        break;
    case Call::Tick:
        updateKnobAfterDelay();
        break;
    }
}

void KnobFade::showKnobAfterDelay()
{
    m_disableFade = false;
    m_animationStep = OverlayKnob::BrightestStep;
    if (!m_scheduled) {
        updateKnob();
    }
}

void KnobFade::updateKnobAfterDelay()
{
    m_scheduled = false;
    updateKnob();
}

double KnobFade::alpha() const
{
    return OverlayKnob::alpha(m_animationStep);
}

void KnobFade::updateKnob()
{
    if (m_redraw) {
        m_redraw();
    }
    // At most one tick pending; a held knob schedules none.
    if (m_animationStep > 0 && !m_disableFade && !m_scheduled) {
        m_scheduled = true;
        m_scheduler.schedule(Call::Tick, TickTime);
        --m_animationStep;
    }
}
