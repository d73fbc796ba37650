// The level bar: a dark rounded strip, the icon on the left, the bar filling to the right.
#include "player/VerticalProgressView.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressView.h"
#include "util/UIColor.h"

// Assembles a translucent strip from an icon and a bar that stay empty until the setters fill
// them; layoutSubviews derives both positions from the current bounds.
VerticalProgressView::VerticalProgressView()
    : m_typeImageView(std::make_shared<kit::ui::ImageView>()),
      m_progressView(std::make_shared<kit::ui::ProgressView>()) {
    setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.6));
    setClipsToBounds(true);
    setCornerRadius(15);
    m_typeImageView->setContentMode(kit::ui::ContentMode::ScaleAspectFit);
    m_progressView->setProgressTintColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_progressView->setTrackTintColor(UIColor::hexString(QStringLiteral("aaaaaa")));
    addSubview(m_typeImageView);
    addSubview(m_progressView);
}

// The getter keeps the full double, while the bar receives the value narrowed to single precision.
void VerticalProgressView::setProgressValue(double value) {
    m_progressValue = value;
    m_progressView->setProgress(float(value));
}

void VerticalProgressView::setImagePath(const QString& name) {
    m_imagePath = name;
    m_typeImageView->setImageNamed(name);
}

void VerticalProgressView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    // The icon shrinks with a low strip to keep 4 points above and below. At 200 by 30 it is 18
    // wide at y 6, and the bar starts at 40 and is 144 wide.
    const double icon = std::min(18.0, b.height() - 8);
    m_typeImageView->setFrame(QRectF(12, (b.height() - icon) / 2, icon, icon));
    const double left = 12 + icon + 10;
    m_progressView->setFrame(QRectF(left, b.height() / 2 - 1.5, b.width() - left - 16, 3));
}
