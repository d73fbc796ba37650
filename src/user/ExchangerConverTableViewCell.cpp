// An exchange offer row.
#include "user/ExchangerConverTableViewCell.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "user/ConverModel.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

namespace {
// Fills and lays out one offer row and turns a tap on its button into a toast or a delegate call.
// setModel stores the offer and colours the button by comparing the user's invitation count with
// needNum; converBtnClick reads the count afresh and repeats that comparison before it calls the
// delegate. The colour is worked out only in setModel, so a changed count shows once setModel runs
// again. Without a current user the count is 0.
qint64 invitations() {
    auto user = VazAvaVud::defaultObj().userModel();
    return user ? model::ReplyValue::integerOfText(user->shareSucCount()) : 0;
}
} // namespace

ExchangerConverTableViewCell::ExchangerConverTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    setBackgroundColor(Qt::white);
    m_lfImageView = View::make<ImageView>();
    m_lfImageView->setContentMode(ContentMode::ScaleAspectFill);
    // Half of the 45-point side given in layoutSubviews, which makes the picture a circle; change
    // the two together.
    m_lfImageView->setCornerRadius(22.5);
    m_lfImageView->setClipsToBounds(true);
    contentView().addSubview(m_lfImageView);
    m_converTitleLabel = View::make<Label>();
    m_converTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    m_converTitleLabel->setTextColor(UIColor::hexString("333333"));
    contentView().addSubview(m_converTitleLabel);
    m_converInfolabel = View::make<Label>();
    m_converInfolabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_converInfolabel->setTextColor(UIColor::hexString("888888"));
    contentView().addSubview(m_converInfolabel);
    m_converBtn = View::make<Button>();
    m_converBtn->setTitle(QStringLiteral("兑换"));
    m_converBtn->setTitleColor(Qt::white);
    m_converBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 13));
    m_converBtn->setCornerRadius(14);
    m_converBtn->setClipsToBounds(true);
    // The button is never disabled, so a tap on a grey one also reaches converBtnClick, which
    // answers it with a toast.
    m_converBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { converBtnClick(); });
    contentView().addSubview(m_converBtn);
    m_line = View::make<View>();
    m_line->setBackgroundColor(UIColor::hexString("f2f2f2"));
    contentView().addSubview(m_line);
}

// A null model is stored but draws nothing new: texts, picture and colour stay, and converBtnClick
// then ignores taps.
void ExchangerConverTableViewCell::setModel(std::shared_ptr<ConverModel> model) {
    m_model = std::move(model);
    if (!m_model)
        return;
    m_converTitleLabel->setText(m_model->converTitle);
    m_converInfolabel->setText(QStringLiteral("邀请人数：%1位     有效期：%2个月")
                                   .arg(m_model->needNum)
                                   .arg(m_model->validityTime));
    m_lfImageView->setImageWithURL(QUrl(m_model->imageUrl), QStringLiteral("pic_vip"));
    // Reaching the number exactly is enough: with needNum 5, a count of 4 gives grey and 5 gives
    // red.
    m_converBtn->setBackgroundColor(invitations() < m_model->needNum
                                        ? UIColor::hexString("cccccc")
                                        : UIColor::hexString("e55151"));
}

void ExchangerConverTableViewCell::converBtnClick() {
    if (!m_model)
        return;
    if (invitations() < m_model->needNum) {
        Tools::showToast(QStringLiteral("邀请人数不足，请继续努力！"));
        return;
    }
    if (auto* d = m_delegate.get())
        d->converBtnClickWithModel(m_model);
}

// The text widths keep clear of the button. In a row 375 wide the button starts at 296, the title
// ends at 285 and the info line at 291.
void ExchangerConverTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    m_lfImageView->setFrame(QRectF(15, (h - 45) / 2, 45, 45));
    m_converTitleLabel->setFrame(QRectF(72, h / 2 - 22, w - 72 - 90, 21));
    m_converInfolabel->setFrame(QRectF(72, h / 2 + 3, w - 72 - 84, 18));
    m_converBtn->setFrame(QRectF(w - 15 - 64, (h - 28) / 2, 64, 28));
    m_line->setFrame(QRectF(15, h - 1, w - 15, 1));
}
