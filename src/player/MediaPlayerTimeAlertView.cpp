// The sleep-timer end alert, plain form.
#include "player/MediaPlayerTimeAlertView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

MediaPlayerTimeAlertView::MediaPlayerTimeAlertView(const QRectF& frame)
    : View(frame), m_subView(std::make_shared<View>()),
      m_showTitleLabel(std::make_shared<kit::ui::Label>()),
      m_exitBtn(std::make_shared<kit::ui::Button>()),
      m_continueBtn(std::make_shared<kit::ui::Button>()) {
    setBackgroundColor(UIColor::hexString(QStringLiteral("000000"), 0.4));
    m_subView->setBackgroundColor(Qt::white);
    m_subView->setCornerRadius(6);
    m_subView->setClipsToBounds(true);
    m_showTitleLabel->setText(QStringLiteral("定时关闭时间已到"));
    m_showTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("666666")));
    m_showTitleLabel->setTextAlignment(Qt::AlignHCenter);
    m_showTitleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    const QColor accent = UIColor::hexString(QStringLiteral("ffad43"));
    m_exitBtn->setTitle(QStringLiteral("退出播放"));
    m_exitBtn->setTitleColor(accent);
    m_continueBtn->setTitle(QStringLiteral("继续观看"));
    m_continueBtn->setTitleColor(accent);
    m_exitBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                         [this](kit::ui::Control&) { exitBtnClick(); });
    m_continueBtn->addTarget(kit::ui::ControlEvent::TouchUpInside,
                             [this](kit::ui::Control&) { continueBtnClick(); });
    addSubview(m_subView);
    m_subView->addSubview(m_showTitleLabel);
    m_subView->addSubview(m_exitBtn);
    m_subView->addSubview(m_continueBtn);
}

void MediaPlayerTimeAlertView::exitBtnClick() {
    auto keep = sharedFromThis();
    removeFromSuperview();
    if (m_delegate)
        m_delegate->mediaPlayerTimeAlertClickExit();
}

void MediaPlayerTimeAlertView::continueBtnClick() {
    auto keep = sharedFromThis();
    removeFromSuperview();
    if (m_delegate)
        m_delegate->mediaPlayerTimeAlertClickContinue();
}

void MediaPlayerTimeAlertView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    const QSizeF box(270, 130);
    m_subView->setFrame(QRectF((b.width() - box.width()) / 2, (b.height() - box.height()) / 2,
                               box.width(), box.height()));
    m_showTitleLabel->setFrame(QRectF(10, 25, box.width() - 20, 30));
    m_exitBtn->setFrame(QRectF(0, 80, box.width() / 2, 44));
    m_continueBtn->setFrame(QRectF(box.width() / 2, 80, box.width() / 2, 44));
}
