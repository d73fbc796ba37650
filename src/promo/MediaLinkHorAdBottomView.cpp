// The casting advertising strip.
#include "promo/MediaLinkHorAdBottomView.h"

#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

// Runs a picture strip that ends in a single request to its owner to close it. The constructor
// builds the picture with its tap switched off; setDataDic stores the record and starts the load.
// Success leads to addTopView and addTimer, failure straight to closeBtnClick. The close button
// and the end of the countdown also go through closeBtnClick, which leaves the removal to the
// delegate.
MediaLinkHorAdBottomView::MediaLinkHorAdBottomView(const QRectF& frame) : View(frame) {
    m_adImageView = View::make<ImageView>(QRectF(0, 0, frame.width(), frame.height()));
    m_adImageView->setBackgroundColor(UIColor::hexString("f2f2f2"));
    m_adImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_adImageView->setClipsToBounds(true);
    m_adImageView->setUserInteractionEnabled(false);
    View* self = this;
    m_adImageView->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([self](GestureRecognizer&) {
            static_cast<MediaLinkHorAdBottomView*>(self)->tapAdImageClick();
        }));
    addSubview(m_adImageView);
}

MediaLinkHorAdBottomView::~MediaLinkHorAdBottomView() = default;

void MediaLinkHorAdBottomView::setDataDic(const QJsonObject& record) {
    m_dataDic = record;
    // The load can outlast the strip, so its handler must not keep the strip alive or rely on it.
    std::weak_ptr<View> weakSelf = weak_from_this();
    const QUrl url(record.value(QStringLiteral("screen_pic")).toString());
    m_adImageView->setImageWithURL(
        url, Tools::createImageWithColor(UIColor::hexString("f2f2f2")), [weakSelf](bool ok) {
            auto self = std::static_pointer_cast<MediaLinkHorAdBottomView>(weakSelf.lock());
            if (!self)
                return;
            // A strip without its picture would cover the play screen with no way to close it.
            if (!ok) {
                self->closeBtnClick();
                return;
            }
            self->addTopView();
            self->addTimer();
        });
}

void MediaLinkHorAdBottomView::addTopView() {
    m_adImageView->setUserInteractionEnabled(true);
    // A later record's load comes through here again; without this check it would add a second
    // shading, caption and button.
    if (m_closeBtn)
        return;
    const double w = frame().width();
    auto shading = View::make<ImageView>(QRectF(0, 0, w, 46));
    shading->setContentMode(ContentMode::ScaleToFill);
    shading->setImageNamed(QStringLiteral("pic_cm_shadow_projection"));
    addSubview(shading);
    m_caption = View::make<Label>(QRectF(15, 17, 210, 13));
    m_caption->setText(QStringLiteral("广告是为了我们提供更好的高清观影"));
    m_caption->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 13));
    m_caption->setTextColor(UIColor::hexString("cccccc"));
    shading->addSubview(m_caption);

    // 22 high and 12 from the top, so its centre at 23 is the middle of the 46 high shading.
    m_closeBtn = View::make<Button>(QRectF(w - 12 - 22, 12, 22, 22));
    m_closeBtn->setImage(Resources::image(QStringLiteral("ic_close_cm_projection")));
    View* self = this;
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [self](Control&) {
        static_cast<MediaLinkHorAdBottomView*>(self)->closeBtnClick();
    });
    addSubview(m_closeBtn);
}

void MediaLinkHorAdBottomView::addTimer() {
    // The timer object is kept after it ends, so loading another record into the same strip does
    // not start a second countdown.
    if (m_timer)
        return;
    // The counter lives in the handler, on the timer's queue; the strip is held weakly (a strip
    // that is gone took its timer with it).
    std::weak_ptr<View> weakSelf = weak_from_this();
    // Firings at 0, 1, 2, 3 and 4 seconds leave 5, 4, 3, 2 and 1; the one at 5 seconds reaches 0
    // and closes the strip.
    auto counter = std::make_shared<int>(6);
    m_timer = std::make_shared<kit::RepeatingTimer>(1000, kit::globalQueue(), [weakSelf, counter] {
        // Only the firing that reaches exactly 0 goes on. Any that follow before the cancel take
        // effect count below zero and do nothing.
        if (--*counter != 0)
            return;
        // The handler runs on a background queue, so the work on the strip and its owner is moved
        // to the main one.
        kit::onMain([weakSelf] {
            auto self = std::static_pointer_cast<MediaLinkHorAdBottomView>(weakSelf.lock());
            if (!self)
                return;
            // Cancelled before the owner is told, as the timer repeats. The local self keeps the
            // strip alive even if the owner drops it in its answer.
            self->m_timer->cancel();
            self->closeBtnClick();
        });
    });
    m_timer->start();
}

void MediaLinkHorAdBottomView::tapAdImageClick() {
    VazAvaVud::defaultObj().selectedIndexWithData(m_dataDic);
}

void MediaLinkHorAdBottomView::closeBtnClick() {
    if (auto delegate = m_delegate.lock())
        delegate->mediaLinkHorAdBottomCloseBtnClick();
}
