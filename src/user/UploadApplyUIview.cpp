// The upload application panel.
#include "user/UploadApplyUIview.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "util/SlideInCard.h"
#include "util/UIColor.h"
#include "util/UIView.h"

using namespace kit::ui;

namespace {
// Shows a card of fixed size in the middle of the view, with a picture, a title, an explanation
// and one button. The constructor builds the contents once at fixed positions inside the card.
// Later layouts only move the card, and its contents follow. Tapping the button leads to
// cancelApplyBtnClick, which passes the whole view to UIView::removeSelf.
constexpr double kBoxWidth = 300;
constexpr double kBoxHeight = 330;
} // namespace

UploadApplyUIview::UploadApplyUIview(const QRectF& frame) : View(frame) {
    m_box = SlideInCard::makeCard(QRectF(0, 0, kBoxWidth, kBoxHeight), 12);
    addSubview(m_box);

    auto picture = View::make<ImageView>();
    picture->setImageNamed(QStringLiteral("pic_upload_apply"));
    picture->setContentMode(ContentMode::ScaleAspectFit);
    picture->setFrame(QRectF((kBoxWidth - 120) / 2, 24, 120, 100));
    auto title = View::make<Label>();
    title->setText(QStringLiteral("申请成为上传者"));
    title->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 18));
    title->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    title->setTextAlignment(Qt::AlignHCenter);
    title->setFrame(QRectF(0, 138, kBoxWidth, 26));
    auto detail = View::make<Label>();
    detail->setText(QStringLiteral("上传视频需要先通过审核。\n请把你的作品链接和联系方式\n发送到反"
                                   "馈中心，我们会尽快联系你。"));
    detail->setNumberOfLines(0);
    detail->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    detail->setTextColor(UIColor::hexString(QStringLiteral("666666")));
    detail->setTextAlignment(Qt::AlignHCenter);
    detail->setFrame(QRectF(20, 172, kBoxWidth - 40, 72));
    // The list type is spelled out because the three pointers have different types and must
    // convert to a common view pointer.
    for (const auto& v : std::initializer_list<ViewPtr>{picture, title, detail}) {
        m_box->addSubview(v);
        m_parts.push_back(v);
    }

    m_cacelApplyBtn = View::make<Button>();
    m_cacelApplyBtn->setTitle(QStringLiteral("我知道了"));
    m_cacelApplyBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    // Centred with (300 - 180) / 2 = 60 on each side; the top is at 330 - 62 = 268, which leaves
    // 22 points below the button.
    m_cacelApplyBtn->setFrame(QRectF((kBoxWidth - 180) / 2, kBoxHeight - 62, 180, 40));
    m_box->addSubview(m_cacelApplyBtn);
    // Creation: the cancel button's rounded orange outline.
    m_cacelApplyBtn->setClipsToBounds(true);
    m_cacelApplyBtn->setCornerRadius(15);
    m_cacelApplyBtn->setBorderWidth(1);
    m_cacelApplyBtn->setBorderColor(UIColor::hexString(QStringLiteral("FEAD42")));
    m_cacelApplyBtn->setTitleColor(UIColor::hexString(QStringLiteral("FEAD42")));
    m_cacelApplyBtn->addTarget(ControlEvent::TouchUpInside,
                               [this](Control&) { cancelApplyBtnClick(); });
    // The card was created at the origin, so this centres it without waiting for the first layout
    // pass.
    layoutSubviews();
}

void UploadApplyUIview::layoutSubviews() {
    const QRectF b = bounds();
    // In a view of 375 by 667 the card's corner lands at 37.5, 168.5. A view smaller than the card
    // gives negative offsets, so the card overhangs equally on opposite sides.
    m_box->setFrame(
        QRectF((b.width() - kBoxWidth) / 2, (b.height() - kBoxHeight) / 2, kBoxWidth, kBoxHeight));
}

void UploadApplyUIview::cancelApplyBtnClick() {
    UIView::removeSelf(*this);
}
