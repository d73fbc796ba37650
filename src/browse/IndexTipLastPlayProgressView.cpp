// The last-play bar.
#include "browse/IndexTipLastPlayProgressView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "util/Tools.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

// Builds a translucent rounded bar whose life ends in one of three ways: the close button, the
// jump button, or a one-shot timer started at the end of construction. Each path takes the bar off
// through UIView::removeSelf, and the jump button also tells the weakly held delegate. The labels
// get their text only from setMediaName, so the owner calls it after building the bar.
IndexTipLastPlayProgressView::IndexTipLastPlayProgressView(const QRectF& frame) : View(frame) {
    initUI();
}

IndexTipLastPlayProgressView::~IndexTipLastPlayProgressView() {
    if (m_removal)
        m_removal->cancel();
}

void IndexTipLastPlayProgressView::initUI() {
    const double w = Screen::mainBounds().width();
    const double h = bounds().height();
    QColor back = UIColor::hexString(QStringLiteral("000000"));
    // The alpha belongs to the background colour, not to the view, so the labels and buttons stay
    // opaque.
    back.setAlphaF(0.7);
    setBackgroundColor(back);
    setCornerRadius(3);
    const QFont font = Fonts::named(QStringLiteral("PingFangSC-Medium"), 12);

    m_closeBtn = std::make_shared<Button>(QRectF(12, (h - 22) / 2, 22, 22));
    m_closeBtn->setImage(Resources::image(QStringLiteral("ic_close_hint")));
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeBtnClick(); });
    addSubview(m_closeBtn);

    // The title's width scales with the screen, not the bar. On a 375 wide screen it runs from 43
    // (12 + 22 + 9) to 168.
    const double titleX = m_closeBtn->frame().right() + 9;
    const double titleW = w * 125 / 375;
    m_leftTitleLabel = std::make_shared<Label>(QRectF(titleX, 0, titleW, h));
    m_leftTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_leftTitleLabel->setFont(font);
    addSubview(m_leftTitleLabel);

    m_jumpBtn = std::make_shared<Button>(QRectF(bounds().width() - 17 - 60, 0, 60, h));
    m_jumpBtn->setTitle(QStringLiteral("跳转播放"));
    m_jumpBtn->setFont(font);
    m_jumpBtn->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));
    m_jumpBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { jumpBtnClick(); });
    addSubview(m_jumpBtn);

    const double progressX = m_leftTitleLabel->frame().right() + 2;
    // The position fills what is left between title and jump button: in a bar 351 wide on that
    // screen, from 170 to 269. A narrower bar gives width 0, never a negative one.
    m_progressLabel = std::make_shared<Label>(
        QRectF(progressX, 0, std::max(0.0, m_jumpBtn->frame().left() - 5 - progressX), h));
    m_progressLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_progressLabel->setFont(font);
    m_progressLabel->setTextAlignment(Qt::AlignHCenter);
    addSubview(m_progressLabel);

    if (m_removal)
        m_removal->cancel();
    // The bar cancels the removal when it goes away first (both on the main queue).
    m_removal =
        kit::OneShot::after(kShowMs, kit::mainQueue(), [this] { UIView::removeSelf(*this); });
}

void IndexTipLastPlayProgressView::setMediaName(const QString& name, std::uint64_t progress) {
    // The two-argument arg() fills both places in one pass, so a "%1" inside a title's name is not
    // replaced.
    m_leftTitleLabel->setText(QStringLiteral("%1 %2").arg(QStringLiteral("上次播放"), name));
    m_progressLabel->setText(Tools::timeformatFromSeconds(std::int64_t(progress)));
}

void IndexTipLastPlayProgressView::closeBtnClick() {
    UIView::removeSelf(*this);
}

void IndexTipLastPlayProgressView::jumpBtnClick() {
    UIView::removeSelf(*this);
    if (auto delegate = m_delegate.lock())
        delegate->indexTipLastPlayProgressJumpBtnClick();
}
