// Toast: see Toast.h.
#include "kit/ui/Toast.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Constraint.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"

#include <algorithm>

namespace kit::ui {

namespace {

// The gap between a toast at the top or bottom and the host's edge.
constexpr double kEdgeMargin = 10;

// The box on screen; it owns the timers that fade and remove it.
class ToastView : public View {
public:
    ~ToastView() override {
        // A toast can be taken down before its time; cancelling here stops the timers that are
        // still waiting.
        for (auto& t : timers)
            if (t)
                t->cancel();
    }
    std::shared_ptr<OneShot> timers[2];
};

// Weak, so remembering the toast does not keep it alive once the host lets it go.
std::weak_ptr<View>& currentToast() {
    static std::weak_ptr<View> current;
    return current;
}

void hideAllOnMain(View& host) {
    // Iterates over a copy, because removeFromSuperview() changes the host's own list. Only direct
    // children are looked at, so a toast on a nested view stays.
    for (const auto& sub : std::vector(host.subviews()))
        if (dynamic_cast<ToastView*>(sub.get()))
            sub->removeFromSuperview();
}

std::shared_ptr<Label> makeLabel(const QString& text, const QFont& font, const QColor& color,
                                 Qt::Alignment alignment, int lines) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setNumberOfLines(lines);
    return label;
}

void showOnMain(const std::shared_ptr<View>& host, const QString& message, const ToastStyle& style,
                double duration, ToastPosition position, const QString& title) {
    // Runs before the check for empty texts, so a call with neither text still clears the host.
    hideAllOnMain(*host);
    if (message.isEmpty() && title.isEmpty())
        return;
    const QRectF hb = host->bounds();
    const double maxWidth = hb.width() * style.maxWidthPercentage;
    const double maxHeight = hb.height() * style.maxHeightPercentage;
    // On a host 320 wide, the default style gives maxWidth 256 and textWidth 236. The floor of 0
    // covers hosts narrower than the padding.
    const double textWidth = std::max(0.0, maxWidth - 2 * style.horizontalPadding);
    auto toast = std::make_shared<ToastView>();
    toast->setBackgroundColor(style.backgroundColor);
    toast->setCornerRadius(style.cornerRadius);
    toast->setUserInteractionEnabled(false);
    if (style.displayShadow)
        toast->setShadowOpacity(0.8);

    std::shared_ptr<Label> titleLabel, messageLabel;
    QSizeF titleSize, messageSize;
    if (!title.isEmpty()) {
        titleLabel = makeLabel(title, style.titleFont, style.titleColor, style.titleAlignment,
                               style.titleNumberOfLines);
        titleSize = titleLabel->sizeThatFits(QSizeF(textWidth, maxHeight));
        // A label may report more width than it was offered; the cap keeps the box within
        // maxWidth.
        titleSize.setWidth(std::min(titleSize.width(), textWidth));
    }
    if (!message.isEmpty()) {
        messageLabel = makeLabel(message, style.messageFont, style.messageColor,
                                 style.messageAlignment, style.messageNumberOfLines);
        messageSize = messageLabel->sizeThatFits(QSizeF(textWidth, maxHeight));
        messageSize.setWidth(std::min(messageSize.width(), textWidth));
    }
    // The box is as wide as the wider text, so short messages get a small box. An absent label
    // counts as size 0 by 0 or less and does not decide the width when the other is present.
    const double contentWidth = std::max(titleSize.width(), messageSize.width());
    const double gap = titleLabel && messageLabel ? style.verticalPadding : 0;
    // With a title 20 high, a message 40 high and padding 10, the height is 20 + 10 + 40 + 20 =
    // 90, unless maxHeight is smaller.
    const double height = std::min(maxHeight, titleSize.height() + gap + messageSize.height() +
                                                  2 * style.verticalPadding);
    const double width = contentWidth + 2 * style.horizontalPadding;
    double y = style.verticalPadding;
    if (titleLabel) {
        titleLabel->setFrame(QRectF(style.horizontalPadding, y, contentWidth, titleSize.height()));
        toast->addSubview(titleLabel);
        y += titleSize.height() + gap;
    }
    if (messageLabel) {
        // When the height was capped, the message gives up the difference. In the example above y
        // is 40 here, so the message gets 90 - 40 - 10 = 40; with the box capped at 70 it gets
        // only 20.
        messageLabel->setFrame(QRectF(style.horizontalPadding, y, contentWidth,
                                      std::min(messageSize.height(), height - y - style.verticalPadding)));
        toast->addSubview(messageLabel);
    }
    QPointF center = hb.center();
    // The frame is built from its centre, so half the height is added. A box 90 high in a host
    // whose top is 0 has its centre at 55 and its top edge at 10.
    if (position == ToastPosition::Top)
        center.setY(hb.top() + kEdgeMargin + height / 2);
    else if (position == ToastPosition::Bottom)
        center.setY(hb.bottom() - kEdgeMargin - height / 2);
    toast->setFrame(QRectF(center.x() - width / 2, center.y() - height / 2, width, height));
    // The host may change size while the toast shows (the window turns): the toast keeps its
    // place relative to the host's bounds, not the point it was first put at.
    ConstraintMaker make(*toast);
    make.centerX().equalToSuperview();
    if (position == ToastPosition::Top)
        make.top().equalToSuperview().offset(kEdgeMargin);
    else if (position == ToastPosition::Bottom)
        make.bottom().equalToSuperview().offset(-kEdgeMargin);
    else
        make.centerY().equalToSuperview();
    host->addSubview(toast);
    currentToast() = toast;

    toast->setAlpha(0);
    const double fade = style.fadeDuration;
    Animator::animate(fade, 0, AnimationCurve::EaseOut, [t = toast.get()] { t->setAlpha(1); });
    std::weak_ptr<View> weak = toast;
    // Times count from now, in milliseconds. With a fade of 0.2 and a duration of 2 seconds,
    // fading out starts at 2200 and removal follows at 2400, when that fade has had its time. The
    // toast owns its timers, so the callbacks hold it weakly to avoid an ownership cycle.
    toast->timers[0] = OneShot::after(std::int64_t((fade + duration) * 1000), kit::mainQueue(), [weak, fade] {
        if (auto t = weak.lock())
            Animator::animate(fade, 0, AnimationCurve::EaseIn, [t] { t->setAlpha(0); });
    });
    toast->timers[1] = OneShot::after(std::int64_t((2 * fade + duration) * 1000), kit::mainQueue(), [weak] {
        if (auto t = weak.lock())
            t->removeFromSuperview();
    });
}

} // namespace

ToastStyle::ToastStyle()
    : titleFont(Fonts::boldSystem(16)), messageFont(Fonts::system(16)) {}

void Toast::show(std::weak_ptr<View> host, const QString& message, const ToastStyle& style,
                 double duration, ToastPosition position, const QString& title) {
    // Everything is captured by value because the caller's references may be gone when the main
    // queue runs this. The host stays weak until then, so a waiting toast does not keep it alive.
    // On the main thread the work is done before show() returns.
    auto work = [host, message, style, duration, position, title] {
        if (auto h = host.lock())
            showOnMain(h, message, style, duration, position, title);
    };
    if (kit::isMainThread())
        work();
    else
        kit::mainQueue().async(work);
}

void Toast::hideAll(std::weak_ptr<View> host) {
    auto work = [host] {
        if (auto h = host.lock())
            hideAllOnMain(*h);
    };
    if (kit::isMainThread())
        work();
    else
        kit::mainQueue().async(work);
}

View* Toast::current() {
    auto toast = currentToast().lock();
    // A toast that was removed can live on while something still holds it, so having a superview
    // is what counts as being on screen.
    return toast && toast->superview() ? toast.get() : nullptr;
}

} // namespace kit::ui
