// curProgressView: the small tip shown while the user seeks: the target and total times joined
// by " / " over a progress bar in the accent colour. Setting curTime only stores it; setting
// totalTime stores it and refreshes the tip, so an owner sets the target first and the total
// last. A total of 0 shows an empty bar.
//
// Threads: main thread only.
#pragma once

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Label;
class ProgressView;
} // namespace kit::ui

class curProgressView : public kit::ui::View {
public:
    explicit curProgressView(const QRectF& frame);

    qint64 curTime() const { return m_curTime; }
    void setCurTime(qint64 seconds) { m_curTime = seconds; }
    qint64 totalTime() const { return m_totalTime; }
    void setTotalTime(qint64 seconds);

    kit::ui::Label& progressTitleLabel() const { return *m_progressTitleLabel; }
    kit::ui::ProgressView& progressView() const { return *m_progressView; }

    void layoutSubviews() override;

private:
    qint64 m_curTime = 0;
    qint64 m_totalTime = 0;
    std::shared_ptr<kit::ui::Label> m_progressTitleLabel;
    std::shared_ptr<kit::ui::ProgressView> m_progressView;
};
