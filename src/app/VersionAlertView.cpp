// The new-version prompt's card and buttons.
#include "app/VersionAlertView.h"

#include "kit/core/WebAddress.h"
#include "kit/services/UrlOpener.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/TopLeftLabel.h"
#include "model/ReplyValue.h"
#include "util/UIColor.h"
#include "util/UIView.h"

#include <QUrl>

using namespace kit::ui;

// Builds the new-version prompt and reacts to its two buttons. The constructor lays out a clipped
// card with the confirm button along its bottom and a round close button below it, then gives both
// pieces to m_content, which layoutSubviews calls on each pass. setDataDic must be given the reply
// before the prompt has anything to say; it keeps the object, and the confirm button reads the
// download address from that copy when tapped.
VersionAlertView::VersionAlertView(const QRectF& frame) : View(frame) {
    const double cardW = frame.width() - 70;
    const double tipH = 300;
    const double buttonH = 46;
    // Only the card and its button are centred; the close button hangs below them. In a 375 by 667
    // frame the card is 305 wide at x 35, top is (667 - 346) / 2 = 160.5, and the close button
    // starts at 160.5 + 346 + 24 = 530.5.
    const double top = (frame.height() - tipH - buttonH) / 2;
    const double left = (frame.width() - cardW) / 2;

    // The card and the button share one clipping frame with radius 4, which rounds exactly the
    // card's top corners and the button's bottom ones.
    auto frameView = View::make<View>(QRectF(left, top, cardW, tipH + buttonH));
    m_frameView = frameView;
    frameView->setCornerRadius(4);
    frameView->setClipsToBounds(true);
    addSubview(frameView);

    m_tipInfoSubView = View::make<View>(QRectF(0, 0, cardW, tipH));
    m_tipInfoSubView->setBackgroundColor(Qt::white);
    frameView->addSubview(m_tipInfoSubView);
    m_versionTitleLabel = View::make<Label>(QRectF(15, 24, cardW - 30, 26));
    m_versionTitleLabel->setFont(Fonts::boldSystem(18));
    m_versionTitleLabel->setTextColor(UIColor::hexString("333333"));
    m_versionTitleLabel->setTextAlignment(Qt::AlignHCenter);
    m_tipInfoSubView->addSubview(m_versionTitleLabel);
    m_versionContentLabel = View::make<TopLeftLabel>(QRectF(20, 66, cardW - 40, tipH - 80));
    m_versionContentLabel->setFont(Fonts::system(14));
    m_versionContentLabel->setTextColor(UIColor::hexString("666666"));
    m_versionContentLabel->setNumberOfLines(0);
    m_tipInfoSubView->addSubview(m_versionContentLabel);

    m_sureBtn = View::make<Button>(QRectF(0, tipH, cardW, buttonH));
    m_sureBtn->setBackgroundColor(UIColor::hexString("ffaa1d"));
    m_sureBtn->setTitle(QStringLiteral("立即更新"));
    m_sureBtn->setTitleColor(Qt::white);
    m_sureBtn->setFont(Fonts::system(16));
    // The handler captures a plain this. A shared pointer to the view, stored in a button the view
    // itself owns, would keep both alive for good.
    m_sureBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { sureBtnClick(); });
    frameView->addSubview(m_sureBtn);

    m_closeBtn =
        View::make<Button>(QRectF((frame.width() - 34) / 2, top + tipH + buttonH + 24, 34, 34));
    m_closeBtn->setTitle(QStringLiteral("✕"));
    m_closeBtn->setTitleColor(Qt::white);
    m_closeBtn->setFont(Fonts::system(18));
    // Half of the 34 point side, which makes the square button a circle; a new size needs a new
    // radius.
    m_closeBtn->setCornerRadius(17);
    m_closeBtn->setBorderWidth(1.5);
    m_closeBtn->setBorderColor(Qt::white);
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeBtnClick(); });
    addSubview(m_closeBtn);
    // Comes after both pieces have their frames and are in the view.
    m_content.placedIn(*this, {m_frameView.get(), m_closeBtn.get()});
}

void VersionAlertView::layoutSubviews() {
    View::layoutSubviews();
    m_content.follow(*this);
}

void VersionAlertView::setDataDic(const QJsonObject& data) {
    // An empty object is stored too, but the texts and the close button then stay as they were.
    m_dataDic = data;
    if (data.isEmpty())
        return;
    m_closeBtn->setHidden(model::ReplyValue::flag(data, "is_update"));
    m_versionTitleLabel->setText(QStringLiteral("检测到新版本") +
                                 model::ReplyValue::rawText(data, "versions_name"));
    m_versionContentLabel->setText(model::ReplyValue::rawText(data, "update_details"));
}

void VersionAlertView::sureBtnClick() {
    const QString address = model::ReplyValue::rawText(m_dataDic, "download");
    if (address.isEmpty())
        return;
    const QUrl url(address);
    // The address comes from the reply, so it is checked before it leaves the application. A
    // rejected one ends the tap without a message.
    if (!kit::isWebAddress(url))
        return;
    kit::UrlOpener::shared().openURL(url, {});
}

void VersionAlertView::closeBtnClick() {
    UIView::removeSelf(*this);
}
