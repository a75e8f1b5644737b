#pragma once

#include <chrono>
#include <functional>

// The overlay knob's hold-and-fade sequence. A trigger holds the knob at its
// brightest for half a second (each new trigger restarts that), then ten
// ticks 30 ms apart dim it back to rest. Time comes from a Scheduler of
// single-shot, cancellable calls, so the sequence runs without a display
// and tests can drive the clock themselves.
class KnobFade
{
public:
    enum class Call
    {
        EndOfHold, // showKnobAfterDelay()
        Tick,      // updateKnobAfterDelay()
    };

    class Scheduler
    {
    public:
        virtual ~Scheduler() = default;
        // Single shot; scheduling a pending call again restarts it.
        virtual void schedule(Call call, std::chrono::milliseconds delay) = 0;
        virtual void cancel(Call call) = 0;
    };

    static constexpr std::chrono::milliseconds HoldTime{500};
    static constexpr std::chrono::milliseconds TickTime{30};

    KnobFade(Scheduler &scheduler, std::function<void()> redraw);

    // A pointer movement or exit: hold bright, and end the hold in 0.5 s.
    void showKnob();
    // The pointer entered: hold bright with no end of the hold scheduled.
    void holdKnob();

    // The scheduled calls.
    void fire(Call call);
    void showKnobAfterDelay();
    void updateKnobAfterDelay();

    int animationStep() const { return m_animationStep; }
    bool isScheduled() const { return m_scheduled; }
    bool isFadeDisabled() const { return m_disableFade; }
    double alpha() const;

private:
    void updateKnob();

    Scheduler &m_scheduler;
    std::function<void()> m_redraw;
    int m_animationStep = 0;
    bool m_scheduled = false;
    bool m_disableFade = false;
};
