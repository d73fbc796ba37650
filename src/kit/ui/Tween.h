// Tween: drives a progress from 0 to 1 over a duration on the kit clock (60 steps a second on the
// main queue). Scroll animations, screen transitions and fades use it; an interactive transition
// pauses it and sets the fraction by hand, then lets it run on to either end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kit {
class RepeatingTimer;
}

namespace kit::ui {

class Tween : public std::enable_shared_from_this<Tween> {
public:
    enum class Curve { Linear, EaseInOut, EaseOut, EaseIn };
    // `step` receives the eased progress; `completion` runs once, with true when the tween
    // reached 1 and false when it ran back to 0.
    using Step = std::function<void(double progress)>;
    using Completion = std::function<void(bool reachedEnd)>;

    // Starts at once. A tween keeps itself alive while it runs; the handle only controls it.
    // A zero duration steps to 1 and completes before returning.
    static std::shared_ptr<Tween> run(double seconds, Curve curve, Step step,
                                      Completion completion = {});
    // A paused tween at fraction 0, for interactive driving.
    static std::shared_ptr<Tween> paused(double seconds, Curve curve, Step step,
                                         Completion completion = {});

    ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    void pause();
    void setFraction(double fraction); // linear fraction 0..1, steps at once
    double fraction() const { return m_fraction; }
    void continueForward();  // runs on to 1 in the remaining share of the duration
    void continueBackward(); // runs back to 0
    // Jumps to the end and completes at once (reachedEnd true).
    void complete();
    // Stops without completing (the step stays where it is).
    void cancel();
    bool isRunning() const;
    bool isFinished() const { return m_finished; }

    static double ease(Curve curve, double t);

private:
    Tween(double seconds, Curve curve, Step step, Completion completion);
    void start(int direction);
    void tick();
    void finish(bool reachedEnd);

    double m_durationMs;
    Curve m_curve;
    Step m_step;
    Completion m_completion;
    double m_fraction = 0;
    double m_startFraction = 0;
    std::int64_t m_startMs = 0;
    int m_direction = 1;
    bool m_finished = false;
    std::unique_ptr<RepeatingTimer> m_timer;
};

} // namespace kit::ui
