// Animator: block-style view animations. Inside the animations function, changes to a view's
// frame, bounds, centre, alpha, transform, background or border colour are recorded: the view's
// values become final at once (reading them gives the end state, as on the phone) while the
// screen shows them moving from where they were over the duration, after the delay, along the
// curve. Frames are stepped by a repeating timer on the kit clock (so a test's VirtualClock drives
// them), and the completion runs once, on the main queue, with finished = false when a later
// animation took over one of its properties or the animations were removed.
#pragma once

#include <functional>

namespace kit::ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

enum class AnimatedProperty {
    Center,
    BoundsSize,
    BoundsOrigin,
    Alpha,
    Transform,
    BackgroundColor,
    BorderColor
};

class Animator {
public:
    using Completion = std::function<void(bool finished)>;

    // Durations and delays in seconds.
    static void animate(double duration, const std::function<void()>& animations,
                        Completion completion = {});
    static void animate(double duration, double delay, AnimationCurve curve,
                        const std::function<void()>& animations, Completion completion = {});
    // Runs `changes` with no animation even inside an animations function.
    static void performWithoutAnimation(const std::function<void()>& changes);

    // Stops every animation of `view` at its final values (their completions get false).
    static void removeAllAnimations(View& view);
    static int runningCount();
    // The eased progress of `curve` at linear progress t in [0, 1].
    static double ease(AnimationCurve curve, double t);

    // Called by View before it changes an animatable property.
    static bool isRecording();
    static void willChange(View& view, AnimatedProperty property);
};

} // namespace kit::ui
