// The downloads header advertising.
#include "promo/CacheHomeAdHeaderView.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

// Shows one advertising picture in a header, with a close button that exists only after a
// successful load. The constructor builds the grey banner with its tap switched off, setDataDic
// stores the record and starts the load, and imageLoadSeccess then enables the tap and adds the
// button. The tap passes the stored record to VazAvaVud, while the button only tells the weakly
// held delegate.
CacheHomeAdHeaderView::CacheHomeAdHeaderView(const QRectF& frame) : View(frame) {
    setBackgroundColor(UIColor::hexString("ffffff"));
    m_adImageView = View::make<ImageView>(QRectF(12, 12, frame.width() - 24, 59));
    m_adImageView->setBackgroundColor(UIColor::hexString("f2f2f2"));
    m_adImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_adImageView->setCornerRadius(5);
    m_adImageView->setClipsToBounds(true);
    m_adImageView->setUserInteractionEnabled(false);
    // A raw pointer, because weak_from_this() yields nothing inside a constructor.
    View* self = this;
    m_adImageView->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        [self](GestureRecognizer&) { static_cast<CacheHomeAdHeaderView*>(self)->adClick(); }));
    addSubview(m_adImageView);
}

void CacheHomeAdHeaderView::setDataDic(const QJsonObject& record) {
    m_dataDic = record;
    // Held weakly, since the load can end after the header is gone.
    std::weak_ptr<View> weakSelf = weak_from_this();
    const QUrl url(record.value(QStringLiteral("cache_pic")).toString());
    m_adImageView->setImageWithURL(
        url, Tools::createImageWithColor(UIColor::hexString("f2f2f2")), [weakSelf](bool ok) {
            auto self = std::static_pointer_cast<CacheHomeAdHeaderView>(weakSelf.lock());
            if (ok && self)
                self->imageLoadSeccess();
        });
}

void CacheHomeAdHeaderView::imageLoadSeccess() {
    m_adImageView->setUserInteractionEnabled(true);
    // Each successful load ends up here, so a second record must not stack another button.
    if (m_closeBtn)
        return;
    // For a width of 375 the button spans x 329 to 359, 4 inside the picture's right edge at 363.
    m_closeBtn = View::make<Button>(QRectF(frame().width() - 16 - 30, 16, 30, 30));
    m_closeBtn->setImage(Resources::image(QStringLiteral("ic_close_cm_download")));
    View* self = this;
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [self](Control&) {
        static_cast<CacheHomeAdHeaderView*>(self)->closeBtnClick();
    });
    addSubview(m_closeBtn);
}

void CacheHomeAdHeaderView::adClick() {
    VazAvaVud::defaultObj().selectedIndexWithData(m_dataDic);
}

void CacheHomeAdHeaderView::closeBtnClick() {
    // The header stays in place; taking it away is left to the delegate.
    if (auto delegate = m_delegate.lock())
        delegate->cacheHomeAdHeaderCloseBtnClick();
}
