// The activity pop-up's card, its taps and its removal.
#include "app/ActivityAlertView.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/ReplyValue.h"
#include "util/AdPicture.h"
#include "util/Tools.h"
#include "util/SlideInCard.h"
#include "util/UIColor.h"
#include "util/UIView.h"

#include <QUrl>

using namespace kit::ui;

namespace {
// Compared with the record's "type", which is a different field from the "activity_type" that
// chooses the layout.
constexpr int kCloseOnlyType = 97;
}

// Builds both the picture card and the notice card once; setDataDic later decides which of them
// shows. In a frame of 375 x 812 the picture is 295 wide and 393.3 high (3:4), at x 40 and y
// 189.3, which is 20 above the centre.
ActivityAlertView::ActivityAlertView(const QRectF& frame) : View(frame) {
    const double w = frame.width();
    const double h = frame.height();
    const double cardW = w - 80;
    const double cardH = cardW * 4 / 3;
    const QRectF card((w - cardW) / 2, (h - cardH) / 2 - 20, cardW, cardH);

    m_picture = View::make<ImageView>();
    m_picture->setFrame(card);
    m_picture->setCornerRadius(8);
    m_picture->setClipsToBounds(true);
    m_picture->setUserInteractionEnabled(true);
    m_picture->setContentMode(ContentMode::ScaleAspectFill);
    m_picture->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { contentTapped(); }));
    addSubview(m_picture);

    // The card gets an empty frame here because its height depends on the text; layoutNotice sets
    // it once a record is known.
    m_notice = SlideInCard::makeCard(QRectF(), 8);
    addSubview(m_notice);
    m_noticeTitle = View::make<Label>(QRectF(15, 20, cardW - 30, 24));
    m_noticeTitle->setFont(Fonts::boldSystem(17));
    m_noticeTitle->setTextColor(UIColor::hexString("333333"));
    m_noticeTitle->setTextAlignment(Qt::AlignHCenter);
    m_notice->addSubview(m_noticeTitle);
    m_noticeContent = View::make<Label>();
    m_noticeContent->setFont(Fonts::system(15));
    m_noticeContent->setTextColor(UIColor::hexString("333333"));
    m_noticeContent->setNumberOfLines(0);
    m_notice->addSubview(m_noticeContent);
    m_noticeButton = View::make<Button>();
    m_noticeButton->setBackgroundColor(UIColor::hexString("ffad43"));
    m_noticeButton->setTitleColor(Qt::white);
    m_noticeButton->setFont(Fonts::system(15));
    m_noticeButton->setCornerRadius(19);
    m_noticeButton->setClipsToBounds(true);
    m_noticeButton->addTarget(ControlEvent::TouchUpInside, [this](Control&) { contentTapped(); });
    m_notice->addSubview(m_noticeButton);

    // Placed for the picture card; for a notice, layoutNotice moves it under that card.
    m_closeButton = View::make<Button>(QRectF((w - 34) / 2, card.bottom() + 24, 34, 34));
    m_closeButton->setTitle(QStringLiteral("✕"));
    m_closeButton->setTitleColor(Qt::white);
    m_closeButton->setFont(Fonts::system(18));
    m_closeButton->setCornerRadius(17);
    m_closeButton->setBorderWidth(1.5);
    m_closeButton->setBorderColor(Qt::white);
    m_closeButton->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeClicked(); });
    addSubview(m_closeButton);
}

// Keeps the record, since contentTapped reads it later, and fills the card from it. The two
// numberings differ: "activity_type" 1 becomes alert type 2, while "activity_type" 2 becomes 0
// when "txt_but" has text and 1 when it is empty. m_alertType must be set before initUI, which
// chooses the card and the button by it.
void ActivityAlertView::setDataDic(const QJsonObject& record) {
    m_dataDic = record;
    switch (model::ReplyValue::integer(record, "activity_type")) {
    case 1:
        m_alertType = 2;
        break;
    case 2:
        m_alertType = model::ReplyValue::rawText(record, "txt_but").isEmpty() ? 1 : 0;
        break;
    default: // an unknown kind is a notice with button
        m_alertType = 0;
        break;
    }
    initUI();
}

void ActivityAlertView::initUI() {
    const bool isPicture = m_alertType == 2;
    m_picture->setHidden(!isPicture);
    m_notice->setHidden(isPicture);
    if (isPicture) {
        // Set again here because an earlier record shown as a notice would have left the button
        // under the notice card.
        m_closeButton->setFrame(
            QRectF((frame().width() - 34) / 2, m_picture->frame().bottom() + 24, 34, 34));
        const QString address = model::ReplyValue::rawText(m_dataDic, "activity_pic");
        const QImage placeholder = Tools::createImageWithColor(UIColor::hexString("f2f2f2"));
        // Without an address the grey placeholder is the final picture and no load is started.
        if (address.isEmpty()) {
            m_picture->setImage(placeholder);
            return;
        }
        // A picture that must stay still shows its first frame even when the file is a GIF.
        AdPicture::load(*m_picture, address, placeholder);
        return;
    }
    m_noticeTitle->setText(model::ReplyValue::rawText(m_dataDic, "txt_title"));
    kit::ui::AttributedText body(model::ReplyValue::rawText(m_dataDic, "txt_cont"));
    body.lineSpacing = 3;
    m_noticeContent->setAttributedText(body);
    m_noticeButton->setTitle(model::ReplyValue::rawText(m_dataDic, "txt_but"));
    m_noticeButton->setHidden(m_alertType != 0);
    // Must come after the body text is set, because the card's height is measured from it.
    layoutNotice();
}

// The card grows with its text; a notice without button keeps no room for one (39 high with 24
// below it, or 0 and 0).
void ActivityAlertView::layoutNotice() {
    // The parts are stacked from the top and the total is centred, less 20. For a view of 375 x
    // 812 and a body 100 high, the button starts at 56 + 100 + 20 = 176 and the card is 176 + 39 +
    // 24 = 239 high, at y 266.5; the close button follows at 529.5. Without a button the card is
    // 176 high.
    const double w = frame().width();
    const double h = frame().height();
    const double cardW = w - 80;
    const double buttonHeight = m_alertType == 0 ? 39 : 0;
    const double buttonBottomSpace = m_alertType == 0 ? 24 : 0;
    const double textW = cardW - 40;
    // The body takes at most half the view's height, 406 of 812, so that a long text cannot push
    // the button and the close button far down the screen.
    const double bodyH =
        std::min(h * 0.5, m_noticeContent->sizeThatFits(QSizeF(textW, 0)).height());
    // The 56 leaves 12 below the title, which ends at 20 + 24 = 44.
    m_noticeContent->setFrame(QRectF(20, 56, textW, bodyH));
    const double buttonTop = 56 + bodyH + 20;
    m_noticeButton->setFrame(QRectF(30, buttonTop, cardW - 60, buttonHeight));
    const double cardH = buttonTop + buttonHeight + buttonBottomSpace;
    m_notice->setFrame(QRectF((w - cardW) / 2, (h - cardH) / 2 - 20, cardW, cardH));
    m_closeButton->setFrame(QRectF((w - 34) / 2, m_notice->frame().bottom() + 24, 34, 34));
}

// Shared by the picture's tap and the notice's button. It starts the close itself only for the
// close-only type; other records are just handed to VazAvaVud.
void ActivityAlertView::contentTapped() {
    if (model::ReplyValue::integer(m_dataDic, "type") == kCloseOnlyType)
        closeClicked();
    VazAvaVud::defaultObj().selectedIndexWithData(m_dataDic); // does nothing for type 97
}

void ActivityAlertView::closeClicked() {
    // The close button and a tap on a close-only record both lead here, and the card can still be
    // tapped while it slides out. A second pass would start another removal and send the owner a
    // second notice. The flag is not reset, so a pop-up closes once.
    if (m_closing)
        return;
    m_closing = true;
    // The owner hears of it 0.2 s after the close begins, while this one still slides out.
    UIView::removeSelf(*this);
    // Passes a copy of the weak pointer, so the notice does not depend on this view still existing
    // when the delay ends.
    notifyActivityAlertClosed(m_delegate);
}
