// Tween: see Tween.h.
#include "kit/ui/Tween.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kit::ui {

namespace {
// Moves a fraction between 0 and 1 by the kit clock and hands its eased value to a step function.
// A repeating timer on the main queue drives tick(), while setFraction() moves a paused tween by
// hand and the continue calls run it on from there. Finishing reports once whether the end or the
// start was reached; cancelling reports nothing. Unfinished tweens stay in a shared set until
// either happens.
constexpr std::int64_t kFrameMs = 16;

// Running tweens keep themselves alive here, so fire-and-forget animations finish.
std::set<std::shared_ptr<Tween>>& running() {
    static std::set<std::shared_ptr<Tween>> set;
    return set;
}
} // namespace

Tween::Tween(double seconds, Curve curve, Step step, Completion completion)
    : m_durationMs(std::max(0.0, seconds * 1000)), m_curve(curve), m_step(std::move(step)),
      m_completion(std::move(completion)) {}

Tween::~Tween() = default;

std::shared_ptr<Tween> Tween::run(double seconds, Curve curve, Step step, Completion completion) {
    std::shared_ptr<Tween> tween(new Tween(seconds, curve, std::move(step), std::move(completion)));
    tween->start(1);
    return tween;
}

std::shared_ptr<Tween> Tween::paused(double seconds, Curve curve, Step step,
                                     Completion completion) {
    std::shared_ptr<Tween> tween(new Tween(seconds, curve, std::move(step), std::move(completion)));
    running().insert(tween); // alive until it finishes or is cancelled
    return tween;
}

// EaseInOut joins two cubic halves at 0.5: an input of 0.25 gives 0.0625, and 0.75 gives 0.9375.
double Tween::ease(Curve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case Curve::Linear:
        return t;
    case Curve::EaseIn:
        return t * t * t;
    case Curve::EaseOut:
        return 1 - std::pow(1 - t, 3);
    case Curve::EaseInOut:
        return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    }
    return t;
}

void Tween::start(int direction) {
    if (m_finished)
        return;
    m_direction = direction;
    // A run starts from the current fraction at unchanged speed. Resumed at 0.4 with a duration of
    // 1000 ms, it needs 600 ms forward or 400 ms backward.
    m_startFraction = m_fraction;
    m_startMs = kit::nowMs();
    const double target = direction > 0 ? 1.0 : 0.0;
    // With no time or distance to cover, the last step and the completion run inside this call,
    // before run() has returned its handle.
    if (m_durationMs <= 0 || m_fraction == target) {
        m_fraction = target;
        if (m_step)
            m_step(ease(m_curve, m_fraction));
        finish(direction > 0);
        return;
    }
    running().insert(shared_from_this());
    // The tween owns the timer, so a strong capture would keep both alive.
    std::weak_ptr<Tween> weak = weak_from_this();
    m_timer = std::make_unique<RepeatingTimer>(
        kFrameMs, kit::mainQueue(),
        [weak] {
            if (auto self = weak.lock())
                self->tick();
        },
        false);
    m_timer->start();
}

void Tween::tick() {
    if (m_finished || !m_timer)
        return;
    const double elapsed = double(kit::nowMs() - m_startMs);
    // Computed from elapsed time rather than counted ticks, so late ticks do not stretch the
    // animation.
    double f = m_startFraction + m_direction * elapsed / m_durationMs;
    f = std::clamp(f, 0.0, 1.0);
    m_fraction = f;
    if (m_step)
        m_step(ease(m_curve, f));
    if ((m_direction > 0 && f >= 1) || (m_direction < 0 && f <= 0))
        finish(m_direction > 0);
}

void Tween::finish(bool reachedEnd) {
    if (m_finished)
        return;
    m_finished = true;
    if (m_timer)
        m_timer->cancel();
    auto keep = shared_from_this(); // the completion may drop the last outside handle
    running().erase(keep);
    // Moved out first, so the callback and what it captured are released after the call.
    if (auto completion = std::move(m_completion))
        completion(reachedEnd);
}

// Leaves the tween in the running set, so it stays alive while paused.
void Tween::pause() {
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}

// Reaching 0 or 1 by hand does not finish the tween; that takes a continue call or complete().
void Tween::setFraction(double fraction) {
    if (m_finished)
        return;
    pause();
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    if (m_step)
        m_step(ease(m_curve, m_fraction));
}

void Tween::continueForward() {
    pause();
    start(1);
}

void Tween::continueBackward() {
    pause();
    start(-1);
}

// Jumps to the end and reports true, even when the tween was running backward.
void Tween::complete() {
    if (m_finished)
        return;
    pause();
    m_fraction = 1;
    if (m_step)
        m_step(ease(m_curve, 1));
    finish(true);
}

// Calls neither the step nor the completion, and leaves the fraction where it was.
void Tween::cancel() {
    if (m_finished)
        return;
    m_finished = true;
    pause();
    running().erase(shared_from_this());
}

bool Tween::isRunning() const { return m_timer != nullptr && !m_finished; }

} // namespace kit::ui
