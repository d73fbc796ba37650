// CustRecordTimerView: the dark overlay shown while the GIF button is held. It says that
// recording is under way and counts the elapsed time in tenths of a second; at 10 seconds it
// ends the count by itself and tells its delegate; after a valid recording it says that the GIF
// is being made until its owner removes it.
//
// Threads: built and driven on the main thread. The count runs on a repeating timer on a global
// queue, which is the only writer of time(); labels change and the delegate is told on the main
// queue. The timer holds the overlay weakly and is cancelled when the overlay goes.
#pragma once

#include "kit/ui/View.h"

#include <atomic>
#include <memory>

namespace kit {
class RepeatingTimer;
namespace ui {
class Label;
}
} // namespace kit

class CustRecordTimerDelegate {
public:
    virtual ~CustRecordTimerDelegate() = default;
    // The 10-second limit ended the count (main queue, once per count).
    virtual void custTimerViewEnd() = 0;
};

class CustRecordTimerView : public kit::ui::View {
public:
    explicit CustRecordTimerView(const QRectF& frame);
    ~CustRecordTimerView() override;

    kit::ui::Label& titleLabel() const { return *m_titleLabel; }
    kit::ui::Label& timerLabel() const { return *m_timerLabel; }
    void setDelegate(std::weak_ptr<CustRecordTimerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    // Seconds counted since the last start(), in steps of 0.1 taken in single precision.
    double time() const { return m_time->load(); }
    bool isShow() const { return m_isShow; }
    void setIsShow(bool show) { m_isShow = show; }

    // "正在录屏..." and a new count from 0; the first step comes at once.
    void start();
    // Ends the count; under 3 seconds the title says the recording is too short. Harmless when
    // the limit already ended it or nothing counts.
    void stop();
    // The GIF is being made: the title says so and the count is blanked.
    void gifTransfor();

private:
    void initUI();
    void initTimer();

    std::shared_ptr<kit::ui::Label> m_titleLabel, m_timerLabel;
    std::weak_ptr<CustRecordTimerDelegate> m_delegate;
    bool m_isShow = false;
    // Shared with the running count, which outlives no overlay: the timer is cancelled first.
    std::shared_ptr<std::atomic<double>> m_time = std::make_shared<std::atomic<double>>(0.0);
    std::unique_ptr<kit::RepeatingTimer> m_timer;
};
