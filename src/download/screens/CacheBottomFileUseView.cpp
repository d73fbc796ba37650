// The storage bar's figures and layout.
#include "download/screens/CacheBottomFileUseView.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Shows how much of the disk is used and free, as text over a fill. The constructor adds the label
// after the fill so that the text lies on top, then hands the disk figures to showFigures(), which
// stores the fill's width and requests a layout; layoutSubviews() applies it.
CacheBottomFileUseView::CacheBottomFileUseView(const QRectF& frame) : View(frame) {
    setBackgroundColor(UIColor::hexString("eeeeee"));
    m_progress = View::make<View>();
    m_progress->setBackgroundColor(UIColor::hexString("ffe0b8"));
    addSubview(m_progress);
    m_useLabel = View::make<Label>();
    m_useLabel->setTextColor(UIColor::hexString("888888"));
    m_useLabel->setFont(Fonts::system(11));
    m_useLabel->setTextAlignment(Qt::AlignHCenter);
    addSubview(m_useLabel);
    showFigures(Tools::getTotalDiskSize(), Tools::getAvailableDiskSize());
}

void CacheBottomFileUseView::showFigures(qint64 totalBytes, qint64 availableBytes) {
    // A total of 0 must stop here because it is the divisor below; 0 available bytes is valid and
    // gives an empty fill.
    if (totalBytes <= 0 || availableBytes < 0) {
        m_useLabel->setText(QString());
        m_progressWidth = 0;
    } else {
        // Single precision and GiB, as the text routine computes them.
        const float gb = 1073741824.0f;
        const float total = static_cast<float>(totalBytes);
        const float available = static_cast<float>(availableBytes);
        m_useLabel->setText(QString::asprintf("已使用%.2fG，可用空间%.2fG",
                                              (total - available) / gb, available / gb));
        // Scaled to the screen's width, not the bar's: with 16 of 64 GiB free on a 400-point
        // screen the fill is 100 points.
        m_progressWidth = static_cast<float>(Screen::mainBounds().width()) * available / total;
    }
    setNeedsLayout();
}

void CacheBottomFileUseView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    m_progress->setFrame(QRectF(0, 0, m_progressWidth, b.height()));
    m_useLabel->setFrame(b);
}
