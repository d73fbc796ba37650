// The binding sheet's container.
#include "user/MediaPlayerBottomControl.h"

#include "app/AppNotifications.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"
#include "user/MediaPlayerBottomInputTelView.h"
#include "util/UIColor.h"

using namespace kit::ui;

std::shared_ptr<MediaPlayerBottomControl> MediaPlayerBottomControl::make(const QRectF& frame) {
    auto control = std::make_shared<MediaPlayerBottomControl>(frame);
    control->build();
    return control;
}

MediaPlayerBottomControl::MediaPlayerBottomControl(const QRectF& frame) : View(frame) {}

double MediaPlayerBottomControl::bottomInset() {
    return Screen::homeIndicatorHeight();
}

void MediaPlayerBottomControl::build() {
    setBackgroundColor(QColor());
    const QRectF screen = Screen::mainBounds();
    const double w = screen.width(), h = screen.height(), b = bottomInset();
    m_telView = std::make_shared<MediaPlayerBottomInputTelView>(QRectF(0, h - 143 - b, w, 143));
    m_telView->setSubView(std::static_pointer_cast<View>(shared_from_this()));
    if (b == 34) {
        auto strip = std::make_shared<View>(QRectF(0, h - 34, w, 34));
        strip->setBackgroundColor(UIColor::hexString("ffffff"));
        addSubview(strip);
    }
    addSubview(m_telView);
    m_observations.observe(Keyboard::kWillChangeFrame, [this] { keyboardWillChangeFrame(); });
    m_observations.observe(AppNotification::bottomViewCloseBtnClick, [this] { closeBtnClick(); });
}

void MediaPlayerBottomControl::keyboardWillChangeFrame() {
    const Keyboard::FrameChange change = Keyboard::frameChange();
    const QRectF screen = Screen::mainBounds();
    const bool leaving = change.endFrame.top() >= screen.height();
    const QRectF target = leaving ? QRectF(0, 0, screen.width(), screen.height())
                                  : QRectF(0, bottomInset() - change.endFrame.height(),
                                           screen.width(), screen.height());
    Animator::animate(change.duration, 0, change.curve, [this, target] { setFrame(target); });
}

void MediaPlayerBottomControl::closeBtnClick() {
    // The container may go with this removal: nothing of it is read afterwards.
    removeFromSuperview();
}
