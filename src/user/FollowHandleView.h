// FollowHandleView: the sheet that confirms an unfollow. It covers the screen, holds its panel at
// the bottom (top corners rounded) with the confirm and cancel buttons, and closes on cancel, on
// confirm and on a tap anywhere outside the buttons. Only the confirm reaches the delegate.
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
} // namespace kit::ui

class FollowHandleDelegate : public kit::WeaklyReferable {
public:
    virtual ~FollowHandleDelegate() = default;
    virtual void followHandleCacnelFollowClick() {}
};

class FollowHandleView : public kit::ui::View {
public:
    explicit FollowHandleView(const QRectF& frame);

    // Prepares the sheet each time it is shown: the panel's height and its rounded top.
    void viewAdd();
    void cacnelFollowBtnClick();
    void cancelBtnClick();
    // Adds the sheet to `host` below the screen, slides it up over 0.3 s and then dims it.
    void showIn(kit::ui::View& host);

    FollowHandleDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(FollowHandleDelegate* delegate) { m_delegate = delegate; }

    kit::ui::View& BottomSubView() { return *m_bottomSubView; }
    double bottomSubViewHeight() const { return m_bottomSubViewHeight; }
    kit::ui::Button& cacnelFollowBtn() { return *m_cacnelFollowBtn; }
    kit::ui::Button& cancelBtn() { return *m_cancelBtn; }

    void layoutSubviews() override;

private:
    void close();

    kit::WeakReference<FollowHandleDelegate> m_delegate;
    std::shared_ptr<kit::ui::View> m_bottomSubView;
    std::shared_ptr<kit::ui::Button> m_cacnelFollowBtn;
    std::shared_ptr<kit::ui::View> m_gap;
    std::shared_ptr<kit::ui::Button> m_cancelBtn;
    double m_bottomSubViewHeight = 112;
    bool m_tapInstalled = false;
};
