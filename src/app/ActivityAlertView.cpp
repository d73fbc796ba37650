// The activity pop-up's card, its taps and its removal.
#include "app/ActivityAlertView.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/ReplyValue.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

namespace {
constexpr int kCloseOnlyType = 97;
}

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
    m_picture->setBackgroundColor(UIColor::hexString("f5f5f5"));
    m_picture->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        [this](GestureRecognizer&) { contentTapped(); }));
    addSubview(m_picture);

    const double noticeH = 260;
    m_notice = View::make<View>();
    m_notice->setFrame(QRectF(card.x(), (h - noticeH) / 2 - 20, cardW, noticeH));
    m_notice->setBackgroundColor(Qt::white);
    m_notice->setCornerRadius(8);
    m_notice->setClipsToBounds(true);
    addSubview(m_notice);
    m_noticeTitle = View::make<Label>(QRectF(15, 20, cardW - 30, 24));
    m_noticeTitle->setFont(Fonts::boldSystem(17));
    m_noticeTitle->setTextColor(UIColor::hexString("333333"));
    m_noticeTitle->setTextAlignment(Qt::AlignHCenter);
    m_notice->addSubview(m_noticeTitle);
    m_noticeContent = View::make<Label>(QRectF(20, 56, cardW - 40, noticeH - 56 - 70));
    m_noticeContent->setFont(Fonts::system(14));
    m_noticeContent->setTextColor(UIColor::hexString("666666"));
    m_noticeContent->setNumberOfLines(0);
    m_notice->addSubview(m_noticeContent);
    m_noticeButton = View::make<Button>(QRectF(30, noticeH - 58, cardW - 60, 40));
    m_noticeButton->setBackgroundColor(UIColor::hexString("ffaa1d"));
    m_noticeButton->setTitleColor(Qt::white);
    m_noticeButton->setFont(Fonts::system(15));
    m_noticeButton->setCornerRadius(20);
    m_noticeButton->addTarget(ControlEvent::TouchUpInside, [this](Control&) { contentTapped(); });
    m_notice->addSubview(m_noticeButton);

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

void ActivityAlertView::setDataDic(const QJsonObject& record) {
    m_dataDic = record;
    const bool isPicture = model::ReplyValue::integer(record, "activity_type") != 2;
    m_picture->setHidden(!isPicture);
    m_notice->setHidden(isPicture);
    if (isPicture) {
        const QUrl url(model::ReplyValue::rawText(record, "activity_pic"));
        if (url.isValid() && !url.isEmpty())
            m_picture->setImageWithURL(url);
        return;
    }
    m_noticeTitle->setText(model::ReplyValue::rawText(record, "txt_title"));
    m_noticeContent->setText(model::ReplyValue::rawText(record, "txt_cont"));
    const QString buttonTitle = model::ReplyValue::rawText(record, "txt_but");
    m_noticeButton->setTitle(buttonTitle);
    m_noticeButton->setHidden(buttonTitle.isEmpty());
}

void ActivityAlertView::contentTapped() {
    if (model::ReplyValue::integer(m_dataDic, "type") == kCloseOnlyType) {
        closeClicked();
        return;
    }
    VazAvaVud::defaultObj().selectedIndexWithData(m_dataDic);
}

void ActivityAlertView::closeClicked() {
    if (m_closing)
        return;
    m_closing = true;
    // Slides off the bottom, then leaves; the owner hears of it 0.2 s after the removal.
    auto self = std::static_pointer_cast<ActivityAlertView>(shared_from_this());
    setBackgroundColor(QColor());
    const QRectF screen = Screen::mainBounds();
    Animator::animate(
        0.3,
        [self, screen] {
            self->setFrame(QRectF(0, screen.height(), screen.width(), screen.height()));
        },
        [self](bool) {
            self->removeFromSuperview();
            notifyActivityAlertClosed(self->m_delegate);
        });
}
