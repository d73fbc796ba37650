// curProgressView: see curProgressView.h.
#include "player/curProgressView.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "util/Tools.h"
#include "util/UIColor.h"

// Builds a time label above a thin bar, both filled by setTotalTime alone. A new target therefore
// appears only when the total is set again, even if the total itself is unchanged.
curProgressView::curProgressView(const QRectF& frame) : kit::ui::View(frame) {
    setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.7));
    setCornerRadius(6);
    m_progressTitleLabel = std::make_shared<kit::ui::Label>();
    m_progressTitleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_progressTitleLabel->setTextColor(Qt::white);
    m_progressTitleLabel->setTextAlignment(Qt::AlignHCenter);
    addSubview(m_progressTitleLabel);
    m_progressView = std::make_shared<kit::ui::ProgressView>();
    m_progressView->setProgressTintColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_progressView->setTrackTintColor(UIColor::hexString(QStringLiteral("ffffff"), 0.3));
    addSubview(m_progressView);
}

void curProgressView::setTotalTime(qint64 seconds) {
    m_totalTime = seconds;
    // Single precision, as the bar's value is; with no total the bar stays empty.
    const float total = float(m_totalTime);
    // Dividing as floats keeps the fraction: 30 of 120 seconds gives 0.25, where whole numbers
    // would give 0.
    m_progressView->setProgress(total == 0 ? 0.0 : double(float(m_curTime) / total));
    m_progressTitleLabel->setText(QStringLiteral("%1 / %2").arg(
        Tools::timeformatFromSeconds(m_curTime), Tools::timeformatFromSeconds(m_totalTime)));
}

void curProgressView::layoutSubviews() {
    kit::ui::View::layoutSubviews();
    const QSizeF size = bounds().size();
    // The label hangs from the top and the bar from the bottom, so they just meet at height 60.
    // The clamp stops a frame narrower than the margins from producing a negative width.
    m_progressTitleLabel->setFrame(QRectF(8, 12, std::max(0.0, size.width() - 16), 28));
    m_progressView->setFrame(QRectF(16, size.height() - 20, std::max(0.0, size.width() - 32), 3));
}
