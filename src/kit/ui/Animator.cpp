// Animator: recording of changes, presentation values, interpolation and the frame timer.
#include "kit/ui/Animator.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewPresentation.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <optional>
#include <variant>

namespace kit::ui {

namespace {

using Value = std::variant<QPointF, QSizeF, double, QTransform, QColor>;

// Gives the value a property ends at, as animate reads it after the animations function has run.
// Each property must yield the same variant alternative here, in presentedValue and in present,
// because the values are taken out with std::get, which throws on another type.
Value modelValue(const View& v, AnimatedProperty p) {
    switch (p) {
    case AnimatedProperty::Center:
        return v.center();
    case AnimatedProperty::BoundsSize:
        return v.bounds().size();
    case AnimatedProperty::BoundsOrigin:
        return v.bounds().topLeft();
    case AnimatedProperty::Alpha:
        return v.alpha();
    case AnimatedProperty::Transform:
        return v.transform();
    case AnimatedProperty::BackgroundColor:
        return v.backgroundColor();
    case AnimatedProperty::BorderColor:
        return v.borderColor();
    }
    return 0.0;
}

// Gives what the screen shows now, which differs from the view's own value while an animation
// runs. willChange starts tracks from it, so a view caught midway moves on from where it is seen.
Value presentedValue(const View& v, AnimatedProperty p) {
    switch (p) {
    case AnimatedProperty::Center:
        return v.presentationCenter();
    case AnimatedProperty::BoundsSize:
        return v.presentationBounds().size();
    case AnimatedProperty::BoundsOrigin:
        return v.presentationBounds().topLeft();
    case AnimatedProperty::Alpha:
        return v.presentationAlpha();
    case AnimatedProperty::Transform:
        return v.presentationTransform();
    case AnimatedProperty::BackgroundColor:
        return v.presentationBackgroundColor();
    case AnimatedProperty::BorderColor:
        return v.presentationBorderColor();
    }
    return 0.0;
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

QColor mix(QColor a, QColor b, double t) {
    // A clear (invalid) colour fades as the other colour at zero alpha.
    if (!a.isValid() && !b.isValid())
        return a;
    // From no colour to opaque red, halfway is red at alpha 0.5: both ends share red, green and
    // blue, so only the alpha moves.
    if (!a.isValid()) {
        a = b;
        a.setAlpha(0);
    }
    if (!b.isValid()) {
        b = a;
        b.setAlpha(0);
    }
    return QColor::fromRgbF(static_cast<float>(lerp(a.redF(), b.redF(), t)),
                            static_cast<float>(lerp(a.greenF(), b.greenF(), t)),
                            static_cast<float>(lerp(a.blueF(), b.blueF(), t)),
                            static_cast<float>(lerp(a.alphaF(), b.alphaF(), t)));
}

struct Affine {
    double tx, ty, angle, sx, sy;
};
// The first row's length and direction give sx and the angle; the determinant over sx gives sy
// with its sign, so a flip survives. With m11 = -1 and m22 = 1 this yields a half turn with sx = 1
// and sy = -1. A zero sx takes sy from the second row instead of dividing by zero.
Affine decompose(const QTransform& m) {
    const double sx = std::hypot(m.m11(), m.m12());
    const double angle = std::atan2(m.m12(), m.m11());
    const double sy = sx == 0 ? std::hypot(m.m21(), m.m22()) : m.determinant() / sx;
    return {m.dx(), m.dy(), angle, sx, sy};
}
// Qt applies the last call to a point first: scale, then rotation, then translation. decompose
// relies on this order; with another, the scale or rotation would alter tx and ty.
QTransform compose(const Affine& a) {
    QTransform t;
    t.translate(a.tx, a.ty);
    t.rotateRadians(a.angle);
    t.scale(a.sx, a.sy);
    return t;
}

// Both values must hold the same alternative. Transforms are blended by their parts, not by matrix
// element: halfway to a half turn is a quarter turn at full size, where averaged elements would
// shrink the view to nothing.
Value interpolate(const Value& from, const Value& to, double t) {
    if (auto* a = std::get_if<QPointF>(&from)) {
        const QPointF b = std::get<QPointF>(to);
        return QPointF(lerp(a->x(), b.x(), t), lerp(a->y(), b.y(), t));
    }
    if (auto* a = std::get_if<QSizeF>(&from)) {
        const QSizeF b = std::get<QSizeF>(to);
        return QSizeF(lerp(a->width(), b.width(), t), lerp(a->height(), b.height(), t));
    }
    if (auto* a = std::get_if<double>(&from))
        return lerp(*a, std::get<double>(to), t);
    if (auto* a = std::get_if<QTransform>(&from)) {
        const Affine x = decompose(*a), y = decompose(std::get<QTransform>(to));
        double da = y.angle - x.angle; // the short way round
        // From 170 to -170 degrees the difference is -340, brought to +20, so the view turns
        // through 180 and not back through 0.
        while (da > M_PI)
            da -= 2 * M_PI;
        while (da < -M_PI)
            da += 2 * M_PI;
        return compose({lerp(x.tx, y.tx, t), lerp(x.ty, y.ty, t), x.angle + da * t,
                        lerp(x.sx, y.sx, t), lerp(x.sy, y.sy, t)});
    }
    return mix(std::get<QColor>(from), std::get<QColor>(to), t);
}

// Sets what the screen shows for one property and leaves the view's own value alone; nullopt
// removes the override, so the view's own value shows again.
void present(View& v, AnimatedProperty p, const std::optional<Value>& value) {
    auto& pres = ViewPresentationAccess::get(v);
    switch (p) {
    case AnimatedProperty::Center:
        pres.center = value ? std::optional(std::get<QPointF>(*value)) : std::nullopt;
        break;
    case AnimatedProperty::BoundsSize:
        pres.size = value ? std::optional(std::get<QSizeF>(*value)) : std::nullopt;
        break;
    case AnimatedProperty::BoundsOrigin:
        pres.origin = value ? std::optional(std::get<QPointF>(*value)) : std::nullopt;
        break;
    case AnimatedProperty::Alpha:
        pres.alpha = value ? std::optional(std::get<double>(*value)) : std::nullopt;
        break;
    case AnimatedProperty::Transform:
        pres.transform = value ? std::optional(std::get<QTransform>(*value)) : std::nullopt;
        break;
    case AnimatedProperty::BackgroundColor:
        pres.background = value ? std::optional(std::get<QColor>(*value)) : std::nullopt;
        break;
    case AnimatedProperty::BorderColor:
        pres.border = value ? std::optional(std::get<QColor>(*value)) : std::nullopt;
        break;
    }
    ViewPresentationAccess::dropIfEmpty(v);
    v.setNeedsDisplay();
}

// `raw` only identifies the view and is not dereferenced, as the view may be gone; access goes
// through `view`, which does not keep it alive. `to` is filled in once the animations function has
// returned.
struct Track {
    std::weak_ptr<View> view;
    View* raw;
    AnimatedProperty property;
    Value from, to;
};

// The tracks of one animate call, sharing its timing and completion. `startMs` already includes
// the delay, so it may lie ahead.
struct Group {
    std::int64_t startMs;
    std::int64_t durationMs;
    AnimationCurve curve;
    std::vector<Track> tracks;
    Animator::Completion completion;
    bool finished = true;
    std::uint64_t clockSerial; // the clock whose time startMs is on
};

struct Engine {
    std::list<std::shared_ptr<Group>> groups;
    std::unique_ptr<kit::RepeatingTimer> timer;
    // The clock the timer runs on, by serial: a new clock may take a dead one's address.
    std::uint64_t timerClockSerial = 0;
    // Recording state: the changes seen inside the current animations function.
    int recordingDepth = 0;
    // A count, not a flag, so that the end of an inner performWithoutAnimation does not lift the
    // outer one.
    int suppressed = 0;
    // Points at a local vector of the innermost animate call that is recording, which puts the
    // previous pointer back afterwards; null when none is.
    std::vector<Track>* recording = nullptr;

    void tick();
    void ensureTimer() {
        const std::uint64_t serial = kit::Clock::current().serial();
        if (timer && timerClockSerial != serial) {
            // The clock was replaced (a test's virtual clock ended): the timer's firing sits on
            // that clock and would never come. Dropping it is safe whether or not that clock
            // lives on; let the queue do it, in case this runs inside its tick.
            timer->cancel();
            std::shared_ptr<kit::RepeatingTimer> old(timer.release());
            kit::onMain([old] {});
        }
        if (!timer) {
            timerClockSerial = serial;
            timer = std::make_unique<kit::RepeatingTimer>(
                16, kit::mainQueue(), [this] { tick(); }, false);
            timer->start();
        }
        // Animations timed on a replaced clock cannot move on: they end at their final values.
        std::vector<std::shared_ptr<Group>> stale;
        // Gathered first and ended afterwards, since a completion may start animations and so
        // change `groups` during the walk. The group animate has just added carries the current
        // serial and stays.
        for (auto& g : groups)
            if (g->clockSerial != serial) {
                g->finished = false;
                stale.push_back(g);
            }
        for (auto& g : stale) {
            groups.remove(g);
            complete(g);
        }
    }
    // Callers take the group out of `groups` first. Tracks lost to a newer animation are already
    // erased, so clearing the rest does not disturb what that one shows. The completion runs last,
    // when the views have settled.
    void complete(const std::shared_ptr<Group>& g) {
        for (auto& t : g->tracks)
            if (auto v = t.view.lock())
                present(*v, t.property, std::nullopt);
        if (g->completion) {
            auto c = std::move(g->completion);
            c(g->finished);
        }
    }
    // A newer animation of the same view property replaces the older one's track.
    void takeOver(View* v, AnimatedProperty p) {
        // The losing group stays listed even with no tracks left, so its completion still comes at
        // its own end time, with false.
        for (auto& g : groups)
            for (auto it = g->tracks.begin(); it != g->tracks.end();)
                if (it->raw == v && it->property == p) {
                    it = g->tracks.erase(it);
                    g->finished = false;
                } else {
                    ++it;
                }
    }
};

Engine& engine() {
    static auto* e = new Engine; // never destroyed: its timer must not outlive the clock's owner
    return *e;
}

void Engine::tick() {
    const std::int64_t now = kit::nowMs();
    std::vector<std::shared_ptr<Group>> done;
    for (auto& g : groups) {
        const std::int64_t elapsed = now - g->startMs;
        // Still in its delay: the view goes on showing the start value that animate presented.
        if (elapsed < 0)
            continue;
        // A zero duration counts as complete, which also avoids dividing by zero; 75 ms into 300
        // gives 0.25.
        const double linear =
            g->durationMs <= 0 ? 1.0 : std::min(1.0, double(elapsed) / double(g->durationMs));
        if (linear >= 1.0) {
            done.push_back(g);
            continue;
        }
        const double t = Animator::ease(g->curve, linear);
        for (auto& tr : g->tracks)
            if (auto v = tr.view.lock())
                present(*v, tr.property, interpolate(tr.from, tr.to, t));
    }
    for (auto& g : done) {
        groups.remove(g);
        complete(g);
    }
    // Checked after the completions, as one of them may have started an animation that needs the
    // timer.
    if (groups.empty() && timer) {
        timer->cancel();
        // Dropping the timer from inside its own tick is not allowed: let the queue do it.
        std::shared_ptr<kit::RepeatingTimer> old(timer.release());
        kit::onMain([old] {});
    }
}

} // namespace

double Animator::ease(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    double x1, y1, x2, y2;
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        x1 = 0.42, y1 = 0, x2 = 1, y2 = 1;
        break;
    case AnimationCurve::EaseOut:
        x1 = 0, y1 = 0, x2 = 0.58, y2 = 1;
        break;
    default:
        x1 = 0.42, y1 = 0, x2 = 0.58, y2 = 1;
        break;
    }
    // Solve the cubic Bézier's x(s) = t for s by bisection, then answer y(s).
    auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    // Halving works because x(s) rises steadily with x1 and x2 in [0, 1]; forty rounds leave s
    // within about a trillionth.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bez(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bez(y1, y2, s);
}

bool Animator::isRecording() {
    const Engine& e = engine();
    return e.recording && e.suppressed == 0;
}

void Animator::willChange(View& view, AnimatedProperty property) {
    Engine& e = engine();
    if (!e.recording || e.suppressed)
        return;
    for (const auto& t : *e.recording)
        if (t.raw == &view && t.property == property)
            return; // the first value seen is where the animation starts
    // With alpha shown at 0.4 on its way to 0, a new fade to 1 starts at 0.4 without a jump. The
    // empty `to` is a placeholder until animate reads the final value.
    e.recording->push_back(
        Track{view.weak_from_this(), &view, property, presentedValue(view, property), Value{}});
}

// The changes still reach the view, but willChange ignores them. An animate call made inside
// records no tracks, yet its completion still comes after its time.
void Animator::performWithoutAnimation(const std::function<void()>& changes) {
    Engine& e = engine();
    ++e.suppressed;
    changes();
    --e.suppressed;
}

void Animator::animate(double duration, const std::function<void()>& animations,
                       Completion completion) {
    animate(duration, 0, AnimationCurve::EaseInOut, animations, std::move(completion));
}

// Runs the changes while willChange records them, then turns those that made a difference into one
// group for the timer to step.
void Animator::animate(double duration, double delay, AnimationCurve curve,
                       const std::function<void()>& animations, Completion completion) {
    Engine& e = engine();
    std::vector<Track> recorded;
    std::vector<Track>* outer = e.recording;
    e.recording = &recorded;
    if (animations)
        animations();
    e.recording = outer;

    auto g = std::make_shared<Group>();
    g->startMs = kit::nowMs() + static_cast<std::int64_t>(std::llround(delay * 1000));
    g->durationMs = static_cast<std::int64_t>(std::llround(duration * 1000));
    g->curve = curve;
    g->completion = std::move(completion);
    g->clockSerial = kit::Clock::current().serial();
    for (auto& t : recorded) {
        auto v = t.view.lock();
        if (!v)
            continue;
        // Read only now, so a property set several times ends at its last value.
        t.to = modelValue(*v, t.property);
        if (t.to == t.from)
            continue;
        e.takeOver(v.get(), t.property);
        // The view already holds its final value, so without this the end state would show until
        // the first tick, or through the whole delay.
        present(*v, t.property, t.from);
        g->tracks.push_back(std::move(t));
    }
    // The inner call recorded into its own list, so the outer one learns of these changes only
    // here.
    if (outer) { // nested: the changes belong to the enclosing animation as well
        for (auto& t : g->tracks)
            outer->push_back(t);
    }
    // Added even without tracks, so that the completion still runs after the delay and duration.
    e.groups.push_back(g);
    e.ensureTimer();
}

void Animator::removeAllAnimations(View& view) {
    Engine& e = engine();
    std::vector<std::shared_ptr<Group>> emptied;
    for (auto& g : e.groups) {
        const auto before = g->tracks.size();
        std::erase_if(g->tracks, [&](const Track& t) { return t.raw == &view; });
        // A group that still moves other views runs on to its end and then reports false; only one
        // left with nothing ends now.
        if (g->tracks.size() != before) {
            g->finished = false;
            if (g->tracks.empty())
                emptied.push_back(g);
        }
    }
    // Follows the erasing, so no later tick presents the removed tracks again, and precedes the
    // completions, which may start a new animation of this view that clearing would wipe.
    ViewPresentationAccess::clear(view);
    view.setNeedsDisplay();
    for (auto& g : emptied) {
        e.groups.remove(g);
        e.complete(g);
    }
}

// Counts animate calls, not views or properties, including those still in their delay.
int Animator::runningCount() {
    return static_cast<int>(engine().groups.size());
}

} // namespace kit::ui
