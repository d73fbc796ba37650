// MediaPlayerTimeAlertView: the alert shown over the key window when the sleep timer ends:
// leave or go on watching. This is its plain form (shown flag, two choices); the countdown and
// the dialog's look come with the player's panels.
#pragma once

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class MediaPlayerTimeAlertDelegate {
public:
    virtual ~MediaPlayerTimeAlertDelegate() = default;
    virtual void mediaPlayerTimeAlertClickExit() {}
    virtual void mediaPlayerTimeAlertClickContinue() {}
};

class MediaPlayerTimeAlertView : public kit::ui::View {
public:
    explicit MediaPlayerTimeAlertView(const QRectF& frame);

    MediaPlayerTimeAlertDelegate* delegate() const { return m_delegate; }
    void setDelegate(MediaPlayerTimeAlertDelegate* delegate) { m_delegate = delegate; }
    bool isShow() const { return m_isShow; }
    void setIsShow(bool show) { m_isShow = show; }

    kit::ui::Button& exitBtn() const { return *m_exitBtn; }
    kit::ui::Button& continueBtn() const { return *m_continueBtn; }
    // Each removes the alert, then reports to the delegate.
    void exitBtnClick();
    void continueBtnClick();

    void layoutSubviews() override;

private:
    MediaPlayerTimeAlertDelegate* m_delegate = nullptr;
    bool m_isShow = false;
    std::shared_ptr<kit::ui::View> m_subView;
    std::shared_ptr<kit::ui::Label> m_showTitleLabel;
    std::shared_ptr<kit::ui::Button> m_exitBtn;
    std::shared_ptr<kit::ui::Button> m_continueBtn;
};
