// MediaPlayerTimeAlertView: the alert over the key window when the sleep timer runs out (or an
// episode ends with "end of this episode" chosen): leave, or go on watching. Left alone it leaves
// by itself: showing it starts a countdown from 15 whose seconds the exit button shows, and at 0
// the alert goes and reports the exit.
//
// The alert reports once per showing. The countdown ticks on a global queue and hands each step
// to the main queue; there the first of the countdown's end, the exit button and the continue
// button wins, and a step or an exit that the countdown queued before the user's choice is
// dropped. Showing it again starts a new countdown from 15.
//
// Threads: main thread, apart from the countdown's ticks (which touch no view).
#pragma once

#include "kit/ui/AttributedText.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <memory>

namespace kit {
class RepeatingTimer;
}
namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class MediaPlayerTimeAlertDelegate {
public:
    virtual ~MediaPlayerTimeAlertDelegate() = default;
    // The user chose to leave, or the countdown ran out.
    virtual void mediaPlayerTimeAlertClickExit() {}
    // The user chose to go on watching.
    virtual void mediaPlayerTimeAlertClickContinue() {}
};

class MediaPlayerTimeAlertView : public kit::ui::View {
public:
    static constexpr long kCountdownSeconds = 15;

    explicit MediaPlayerTimeAlertView(const QRectF& frame);
    ~MediaPlayerTimeAlertView() override;

    // Not owned; the owner clears it before it goes away.
    MediaPlayerTimeAlertDelegate* delegate() const { return m_delegate; }
    void setDelegate(MediaPlayerTimeAlertDelegate* delegate) { m_delegate = delegate; }
    bool isShow() const { return m_isShow; }
    // Stores the flag and stops a running countdown; true starts a new one from 15.
    void setIsShow(bool show);

    // Each removes the alert, stops the countdown and reports, unless this showing has already
    // reported.
    void exitBtnClick();
    void continueBtnClick();
    void stopBtnTimeTimer();
    void openCountdown();
    bool isCounting() const { return m_timer != nullptr; }

    // "退出播放(Ns)" in the accent colour, the number in PingFangSC-Medium 15.
    static kit::ui::AttributedText exitTitle(long seconds);

    kit::ui::View& subView() const { return *m_subView; }
    kit::ui::Label& showTitleLabel() const { return *m_showTitleLabel; }
    kit::ui::Button& exitBtn() const { return *m_exitBtn; }
    kit::ui::Button& continueBtn() const { return *m_continueBtn; }

    void layoutSubviews() override;

private:
    enum class Choice { Exit, Continue };
    // On the main queue: the first choice of the showing `round` removes the alert, stops the
    // countdown and reports; any later one is dropped.
    void decide(Choice choice, std::uint64_t round);
    void initUI();

    MediaPlayerTimeAlertDelegate* m_delegate = nullptr;
    bool m_isShow = false;
    std::shared_ptr<kit::RepeatingTimer> m_timer;
    // The showing a queued step belongs to (main thread only); stopping the countdown moves it on.
    std::uint64_t m_round = 0;
    bool m_decided = false;
    std::shared_ptr<kit::ui::View> m_subView, m_lineH, m_lineV;
    std::shared_ptr<kit::ui::Label> m_showTitleLabel;
    std::shared_ptr<kit::ui::Button> m_exitBtn;
    std::shared_ptr<kit::ui::Button> m_continueBtn;
};
