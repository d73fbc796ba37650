// MediaPlayerBottomControl: the play screen's phone-binding sheet. A transparent container over
// the whole screen that swallows every touch on its clear part, with the phone panel docked at
// its bottom edge (on a white strip over the home indicator of notched phones); the area and code
// panels stack above it. The sheet follows the keyboard and closes as a whole on the notice
// "bottomViewCloseBtnClick".
//
// The play screen's control bar makes a new sheet each time it needs one
// (MediaPlayerBottomControl::make with the main screen's bounds), adds it to the view of the
// screen on top and keeps a weak reference to it; to take the sheet it showed away (when the
// player goes full screen) it calls closeBtnClick() on that reference.
#pragma once

#include "kit/core/NotificationCenter.h"
#include "kit/ui/View.h"

#include <memory>

class MediaPlayerBottomInputTelView;

class MediaPlayerBottomControl : public kit::ui::View {
public:
    // Builds the container and its phone panel and starts observing.
    static std::shared_ptr<MediaPlayerBottomControl> make(const QRectF& frame);
    explicit MediaPlayerBottomControl(const QRectF& frame);

    MediaPlayerBottomInputTelView* telView() const { return m_telView.get(); }
    // Removes the container (and every panel in it) from its parent view.
    void closeBtnClick();

    // The bottom inset of the panels: 34 on notched screens, else 0.
    static double bottomInset();

    // Touches on the clear part reach nothing below.
    void touchesBegan(const kit::ui::Touch&) override {}
    void touchesMoved(const kit::ui::Touch&) override {}
    void touchesEnded(const kit::ui::Touch&) override {}
    void touchesCancelled(const kit::ui::Touch&) override {}

private:
    void build();
    void keyboardWillChangeFrame();

    kit::Observations m_observations{&m_observations};
    std::shared_ptr<MediaPlayerBottomInputTelView> m_telView;
};
