// ProgressHud: see ProgressHud.h.
#include "kit/ui/ProgressHud.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace kit::ui {

namespace {

// Covers the window; takes every touch unless the mask lets them through. Its box stays in the
// middle of whatever size the window turns to.
class HudOverlay : public View {
public:
    // Set on each showing; true for the None mask, where hitTest() returns null and touches reach
    // what lies beneath.
    bool passThrough = false;
    View* hitTest(const QPointF& point) override {
        if (passThrough || isHidden() || !pointInside(point))
            return nullptr;
        // Answers with the overlay itself, never the box or its contents, so the touch stops here.
        return this;
    }
    void layoutSubviews() override {
        View::layoutSubviews();
        for (const ViewPtr& box : subviews())
            box->setCenter(bounds().center());
    }
};

// The one record behind all the static ProgressHud calls: the look for coming showings, plus the
// overlay now up and its pending dismissal.
struct HudState {
    ProgressHudStyle style = ProgressHudStyle::Light;
    ProgressHudMaskType mask = ProgressHudMaskType::Clear;
    // These two colours count only when the style is neither Light nor Dark; showNow() replaces
    // them for those two.
    QColor background = Qt::white;
    QColor foreground = Qt::black;
    double minimum = 5;
    double maximum = std::numeric_limits<double>::max();
    QImage info, error, success;
    std::shared_ptr<HudOverlay> overlay;
    std::shared_ptr<OneShot> timer;
};

HudState& state() {
    static HudState s;
    return s;
}

// On the main thread the work is done before this returns; from another thread it is queued, so
// the caller goes on before the HUD changes.
void onMain(std::function<void()> work) {
    if (kit::isMainThread())
        work();
    else
        kit::mainQueue().async(std::move(work));
}

// Also fine with nothing showing, as both the timer and the overlay are checked first.
void removeNow() {
    auto& s = state();
    if (s.timer)
        s.timer->cancel();
    s.timer.reset();
    if (s.overlay)
        s.overlay->removeFromSuperview();
    s.overlay.reset();
}

// Builds the box afresh for each showing but keeps an overlay already in the key window. A null
// `image` pointer asks for the spinner, while a pointer to a null QImage means no picture, leaving
// just the text.
void showNow(const QString& status, const QImage* image, bool autoDismiss,
             std::optional<ProgressHudMaskType> maskForThisShowing = std::nullopt) {
    auto& s = state();
    // A mask passed for this showing wins without changing the stored default.
    const ProgressHudMaskType mask = maskForThisShowing.value_or(s.mask);
    Window* window = Window::keyWindow();
    if (!window)
        return;
    // Otherwise the timer of an earlier notice would take down this new showing, such as a spinner
    // shown right after an error.
    if (s.timer)
        s.timer->cancel();
    QColor bg = s.background, fg = s.foreground;
    if (s.style == ProgressHudStyle::Light) {
        bg = Qt::white;
        fg = Qt::black;
    } else if (s.style == ProgressHudStyle::Dark) {
        bg = Qt::black;
        fg = Qt::white;
    }
    // An overlay that sits in another window, or in none, is dropped and a new one made in the key
    // window.
    if (!s.overlay || s.overlay->window() != window) {
        removeNow();
        s.overlay = std::make_shared<HudOverlay>();
        window->addOverlay(s.overlay);
    }
    auto& overlay = *s.overlay;
    overlay.setFrame(QRectF(QPointF(0, 0), QSizeF(window->screenSize())));
    // Loops over a copy, because removing a view changes the list being walked.
    for (const auto& sub : std::vector(overlay.subviews()))
        sub->removeFromSuperview();
    overlay.passThrough = mask == ProgressHudMaskType::None;
    overlay.setBackgroundColor(mask == ProgressHudMaskType::Black ? QColor(0, 0, 0, 128)
                                                                  : QColor());

    auto box = std::make_shared<View>();
    box->setBackgroundColor(bg);
    box->setCornerRadius(14);
    box->setUserInteractionEnabled(false);
    ViewPtr top;
    if (image) {
        if (!image->isNull()) {
            auto picture = std::make_shared<ImageView>();
            picture->setImage(*image);
            picture->setFrame(QRectF(0, 0, 28, 28));
            top = picture;
        }
    } else {
        auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Large);
        spinner->setColor(fg);
        spinner->startAnimating();
        top = spinner;
    }
    std::shared_ptr<Label> label;
    QSizeF textSize;
    if (!status.isEmpty()) {
        label = std::make_shared<Label>();
        label->setText(status);
        label->setFont(Fonts::system(15));
        label->setTextColor(fg);
        label->setTextAlignment(Qt::AlignHCenter);
        label->setNumberOfLines(0);
        textSize = label->sizeThatFits(QSizeF(200, 300));
    }
    const double topSide = top ? top->bounds().width() : 0;
    // Leaves 12 points on each side and never goes below 100: text 150 wide gives 174, text 40
    // wide gives 100.
    const double width = std::max({100.0, textSize.width() + 24, topSide + 24});
    // From here `height` is the y position where the next item goes, and it ends up as the box
    // height.
    double height = 12;
    if (top) {
        top->setFrame(QRectF((width - topSide) / 2, height + 4, topSide, top->bounds().height()));
        box->addSubview(top);
        height += top->bounds().height() + 8;
    }
    if (label) {
        label->setFrame(QRectF(12, height, width - 24, textSize.height()));
        box->addSubview(label);
        height += textSize.height() + 4;
    }
    // Adds the bottom margin, then applies the minimum. A 28-point picture over text 18 high runs
    // 12, 48, 70, then 82, which is raised to 100.
    height = std::max(100.0, height + 12);
    if (!label && top) // centre the spinner alone
        top->setCenter(QPointF(width / 2, height / 2));
    box->setFrame(QRectF(0, 0, width, height));
    overlay.addSubview(box);
    // The box was framed at the origin; this forces the layout pass in which HudOverlay centres
    // it.
    overlay.setNeedsLayout();
    overlay.layoutIfNeeded();

    // The duration is in seconds and the timer takes milliseconds. Without autoDismiss the HUD
    // stays until it is dismissed or replaced.
    if (autoDismiss)
        s.timer = OneShot::after(std::int64_t(ProgressHud::displayDurationForString(status) * 1000),
                                 kit::mainQueue(), [] { removeNow(); });
}

} // namespace

// The setters only store values that showNow() reads, so a HUD already on screen keeps its look
// until the next showing.
void ProgressHud::setDefaultStyle(ProgressHudStyle style) { state().style = style; }
void ProgressHud::setDefaultMaskType(ProgressHudMaskType mask) { state().mask = mask; }
void ProgressHud::setBackgroundColor(const QColor& color) { state().background = color; }
void ProgressHud::setForegroundColor(const QColor& color) { state().foreground = color; }
void ProgressHud::setMinimumDismissTimeInterval(double seconds) { state().minimum = seconds; }
void ProgressHud::setMaximumDismissTimeInterval(double seconds) { state().maximum = seconds; }
void ProgressHud::setInfoImage(const QImage& image) { state().info = image; }
void ProgressHud::setErrorImage(const QImage& image) { state().error = image; }
void ProgressHud::setSuccessImage(const QImage& image) { state().success = image; }

// Restores the initial look and timing but leaves a visible HUD and its timer alone.
void ProgressHud::resetAppearance() {
    auto& s = state();
    s.style = ProgressHudStyle::Light;
    s.mask = ProgressHudMaskType::Clear;
    s.background = Qt::white;
    s.foreground = Qt::black;
    s.minimum = 5;
    s.maximum = std::numeric_limits<double>::max();
    s.info = s.error = s.success = QImage();
}

// Longer text stays longer: 100 characters give 6.5 seconds, while 20 give 1.7, raised to the
// default minimum of 5. The maximum is applied last, so it wins if the two limits cross.
double ProgressHud::displayDurationForString(const QString& text) {
    const auto& s = state();
    return std::min(std::max(text.size() * 0.06 + 0.5, s.minimum), s.maximum);
}

void ProgressHud::show() { showWithStatus({}); }

void ProgressHud::showWithMaskType(ProgressHudMaskType mask) {
    onMain([mask] { showNow({}, nullptr, false, mask); });
}

void ProgressHud::showWithStatus(const QString& status) {
    onMain([status] { showNow(status, nullptr, false); });
}

void ProgressHud::showInfoWithStatus(const QString& status) {
    // The image is looked up when the work runs, so a queued call uses the one set by then. The
    // pointer stays valid because the state is static.
    onMain([status] { showNow(status, &state().info, true); });
}

void ProgressHud::showErrorWithStatus(const QString& status) {
    onMain([status] { showNow(status, &state().error, true); });
}

void ProgressHud::showSuccessWithStatus(const QString& status) {
    onMain([status] { showNow(status, &state().success, true); });
}

void ProgressHud::dismiss() { onMain([] { removeNow(); }); }

void ProgressHud::dismissWithDelay(double seconds) {
    onMain([seconds] {
        auto& s = state();
        // With no HUD up there is nothing to schedule, and a timer left running could remove a
        // later one.
        if (!s.overlay)
            return;
        // The new delay replaces an automatic dismissal or an earlier delay.
        if (s.timer)
            s.timer->cancel();
        s.timer = OneShot::after(std::int64_t(seconds * 1000), kit::mainQueue(), [] { removeNow(); });
    });
}

// Holding an overlay is not enough: it must still be attached to a parent view.
bool ProgressHud::isVisible() { return state().overlay && state().overlay->superview(); }

// The pointer is not owning; a caller must not keep it past the HUD's removal.
View* ProgressHud::hudView() { return isVisible() ? state().overlay.get() : nullptr; }

} // namespace kit::ui
