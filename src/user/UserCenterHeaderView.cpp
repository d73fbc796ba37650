// The "我的" tab's header.
#include "user/UserCenterHeaderView.h"

#include "app/VazAvaVud.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/UserModel.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

namespace {
// Builds the profile header once and then refreshes it in place. The constructor creates the
// views, initUI() styles them, and reloadData() copies the current user and advertising state from
// the application core into them. reloadData() also settles the strip's height, which
// layoutSubviews() reads, so a change of height must be followed by a layout pass. Taps on the
// buttons go to the delegate if there is one, while a tap on the strip goes straight to the
// application core.
constexpr double kAvatar = 60;
constexpr double kInfoHeight = 177; // the area above the advertising strip
} // namespace

UserCenterHeaderView::UserCenterHeaderView(const QRectF& frame) : View(frame) {
    m_userInfoSubView = View::make<View>();
    addSubview(m_userInfoSubView);

    m_userHeaderImageBtn = View::make<Button>();
    // The handlers capture a bare this; the view itself holds the buttons, as members and as
    // subviews.
    m_userHeaderImageBtn->addTarget(ControlEvent::TouchUpInside,
                                    [this](Control&) { userHeaderBtnClick(); });
    m_userInfoSubView->addSubview(m_userHeaderImageBtn);
    m_changeImageBtn = View::make<Button>();
    m_changeImageBtn->setImage(Resources::image(QStringLiteral("ic_camera_user")));
    m_changeImageBtn->addTarget(ControlEvent::TouchUpInside,
                                [this](Control&) { changeImageBtnClick(); });
    // A sibling of the avatar button, not its child: the avatar clips to its round shape and would
    // cut off the part of the badge that sticks out.
    m_userInfoSubView->addSubview(m_changeImageBtn);

    m_userNameLabel = View::make<Label>();
    m_userNameLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 18));
    m_userNameLabel->setText(QStringLiteral("游客"));
    m_userInfoSubView->addSubview(m_userNameLabel);

    m_setBtn = View::make<Button>();
    m_setBtn->setImage(Resources::image(QStringLiteral("ic_setting_user")));
    m_setBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { sysMsgBtnClick(); });
    m_userInfoSubView->addSubview(m_setBtn);
    m_messageBtn = View::make<Button>();
    m_messageBtn->setImage(Resources::image(QStringLiteral("ic_message_user")));
    m_messageBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { messageBtnClick(); });
    m_userInfoSubView->addSubview(m_messageBtn);
    m_messageText = View::make<Label>();
    m_messageText->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 10));
    m_messageText->setTextAlignment(Qt::AlignCenter);
    m_messageText->setText(QStringLiteral("消息"));
    m_userInfoSubView->addSubview(m_messageText);

    m_countsView = View::make<View>();
    m_countsView->setBackgroundColor(Qt::white);
    m_countsView->setCornerRadius(8);
    m_userInfoSubView->addSubview(m_countsView);
    // countButton() adds to m_countsView, so that view has to exist before these calls.
    m_lookBtn = countButton(m_lookCount, m_lookText, QStringLiteral("关注"));
    m_lookBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { lookBtnClick(); });
    m_colBtn = countButton(m_coltCount, m_colctText, QStringLiteral("收藏"));
    m_colBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { colBtnClick(); });
    m_uploadBtn = countButton(m_uploadCount, m_uploadText, QStringLiteral("上传"));
    m_uploadBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { uploadBtnClick(); });

    m_adImageView = View::make<ImageView>();
    m_adImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_adImageView->setClipsToBounds(true);
    m_adImageView->setCornerRadius(6);
    // Switched on for the tap recogniser that initUI() attaches to this image view.
    m_adImageView->setUserInteractionEnabled(true);
    addSubview(m_adImageView);

    // The order matters: initUI() dereferences the labels made above, and reloadData() then fills
    // in the values.
    initUI();
    reloadData();
}

// Makes one column of the counts card and hands back three objects: the button as the result, and
// the two labels through the reference parameters, which replace whatever the members held. The
// caller attaches the tap handler, and layoutSubviews() sets the frames.
std::shared_ptr<Button> UserCenterHeaderView::countButton(std::shared_ptr<Label>& count,
                                                          std::shared_ptr<Label>& caption,
                                                          const QString& text) {
    auto button = View::make<Button>();
    m_countsView->addSubview(button);
    count = View::make<Label>();
    count->setTextAlignment(Qt::AlignCenter);
    count->setText(QStringLiteral("0"));
    // The labels cover much of the button; with interaction off, a touch on the number or the
    // caption is left to the button.
    count->setUserInteractionEnabled(false);
    button->addSubview(count);
    caption = View::make<Label>();
    caption->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    caption->setTextAlignment(Qt::AlignCenter);
    caption->setText(text);
    caption->setUserInteractionEnabled(false);
    // The count goes in first and the caption second; layoutSubviews() finds them by index 0 and
    // 1, so this order must be kept.
    button->addSubview(caption);
    return button;
}

// Meant to run once, from the constructor. The colours and fonts could be set again without
// effect, but another call would attach a second tap recogniser to the strip, and one tap would
// then run adClick() twice.
void UserCenterHeaderView::initUI() {
    m_userInfoSubView->setBackgroundColor(UIColor::hexString("F1F5F6"));
    // Half the side turns the square button into a circle: 60 / 2 = 30.
    m_userHeaderImageBtn->setCornerRadius(kAvatar / 2);
    m_userHeaderImageBtn->setClipsToBounds(true);
    m_userNameLabel->setTextColor(UIColor::hexString("333333"));
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { adClick(); });
    m_adImageView->addGestureRecognizer(tap);
    const QFont din = Fonts::named(QStringLiteral("DIN-BoldItalic"), 21);
    for (Label* count : {m_lookCount.get(), m_coltCount.get(), m_uploadCount.get()}) {
        count->setFont(din);
        count->setTextColor(UIColor::hexString("040330"));
    }
    m_messageBtn->setTitleColor(UIColor::hexString("FE6021"), ControlState::Normal);
    m_messageBtn->setTitleColor(UIColor::hexString("7E7E8E"), ControlState::Selected);
    for (Label* caption :
         {m_lookText.get(), m_colctText.get(), m_uploadText.get(), m_messageText.get()})
        caption->setTextColor(UIColor::hexString("7E7E8E"));
}

// Can be called at any time after construction and does no layout itself. With no user the avatar
// falls back to the default picture and the three counts to 0.
void UserCenterHeaderView::reloadData() {
    auto user = VazAvaVud::defaultObj().userModel();
    if (user && !user->userName().isEmpty())
        m_userNameLabel->setText(QStringLiteral("%1").arg(user->userName()));
    const QImage placeholder = Resources::image(QStringLiteral("pic_user_photo_default"));
    const QString avatar = user ? user->head_portrait() : QString();
    if (avatar.isEmpty())
        m_userHeaderImageBtn->setBackgroundImage(placeholder, ControlState::Normal);
    else
        m_userHeaderImageBtn->setBackgroundImageWithURL(QUrl(avatar), ControlState::Normal,
                                                        placeholder);

    VazAvaVud& app = VazAvaVud::defaultObj();
    // With advertising off the strip is hidden and given no height, but its picture and address
    // stay, so that switching it on again with the same address needs no new fetch.
    if (app.hasUserCenterAd()) {
        m_adHeight = 54;
        showAdPicture(app.userCenterAdData().value(QStringLiteral("ad_pic")).toString());
    } else {
        m_adHeight = 0;
    }
    m_adImageView->setHidden(m_adHeight == 0);

    m_lookCount->setText(QString::number(user ? user->followCount() : 0));
    m_coltCount->setText(QString::number(user ? user->collectCount() : 0));
    m_uploadCount->setText(QString::number(user ? user->uploadMediaCount() : 0));
    // layoutSubviews() turns m_adHeight into the strip's frame, so without this a changed height
    // would not show until some other layout.
    setNeedsLayout();
}

// An address ending in "gif" plays animated once it has arrived; anything else is a still of the
// image layer. Both are fetched in the background, so a slow server never holds the window.
void UserCenterHeaderView::showAdPicture(const QString& url) {
    // Returns early if this address is already on display, or if it is empty and was empty before.
    // When the address is the same but no picture is there yet, the code goes on and asks for it
    // again, so a later refresh retries a fetch that brought nothing.
    if (url == m_adUrl && (!m_adImageView->image().isNull() || url.isEmpty()))
        return;
    // Recorded before the empty check, so that clearing the strip also forgets the old address,
    // and the old picture is fetched again if it comes back.
    m_adUrl = url;
    if (url.isEmpty()) {
        m_adImageView->setImage(QImage());
        return;
    }
    // Set before the fetch starts, so the mode is already right when the picture arrives:
    // "strip.gif" plays, "strip.png" stays still.
    m_adImageView->setAnimatesImages(url.endsWith(QLatin1String("gif")));
    m_adImageView->setImageWithURL(QUrl(url));
}

void UserCenterHeaderView::layoutSubviews() {
    View::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    m_userInfoSubView->setFrame(QRectF(0, 0, w, h));
    m_userHeaderImageBtn->setFrame(QRectF(16, 18, kAvatar, kAvatar));
    // Places the 22-point badge over the avatar's lower right corner: x is 16 + 60 - 18 = 58, so
    // it ends at 80, 4 points beyond the avatar's edge at 76.
    m_changeImageBtn->setFrame(QRectF(16 + kAvatar - 18, 18 + kAvatar - 18, 22, 22));
    // The 100 points kept free on the right end the name at w - 100, 8 points short of the
    // messages button at w - 92.
    m_userNameLabel->setFrame(QRectF(90, 36, w - 90 - 100, 24));
    m_messageBtn->setFrame(QRectF(w - 92, 26, 36, 30));
    m_messageText->setFrame(QRectF(w - 92, 54, 36, 14));
    m_setBtn->setFrame(QRectF(w - 50, 26, 36, 30));
    m_countsView->setFrame(QRectF(12, 92, w - 24, 76));
    // The card is w - 24 wide and its three buttons share it without gaps: for w = 384 each is 120
    // wide, at x 0, 120 and 240.
    const double third = (w - 24) / 3;
    int i = 0;
    for (Button* b : {m_lookBtn.get(), m_colBtn.get(), m_uploadBtn.get()}) {
        b->setFrame(QRectF(third * i++, 0, third, 76));
        // Index 0 is the count and 1 the caption, in the order in which countButton() added them.
        b->subviews()[0]->setFrame(QRectF(0, 12, third, 28));
        b->subviews()[1]->setFrame(QRectF(0, 44, third, 18));
    }
    // The card above ends at 92 + 76 = 168, which leaves 9 points before the strip at 177. With a
    // strip of 54 the content ends at 231.
    m_adImageView->setFrame(QRectF(12, kInfoHeight, w - 24, m_adHeight));
}

void UserCenterHeaderView::userHeaderBtnClick() {
    // The delegate is held weakly, so get() may give null; the tap then does nothing. The other
    // button handlers follow the same pattern.
    if (auto* d = m_delegate.get())
        d->userCenterHeaderHeaderImageClick();
}
// The gear: settings.
void UserCenterHeaderView::sysMsgBtnClick() {
    if (auto* d = m_delegate.get())
        d->userCenterHeaderSetBtnClick();
}
// Mind the crossed names: this button raises the SysMsg call of the delegate, while
// sysMsgBtnClick() raises the SetBtn call.
void UserCenterHeaderView::messageBtnClick() {
    if (auto* d = m_delegate.get())
        d->userCenterHeaderSysMsgBtnClick();
}
void UserCenterHeaderView::lookBtnClick() {
    if (auto* d = m_delegate.get())
        d->userCenterHeaderLookBtnClick();
}
void UserCenterHeaderView::colBtnClick() {
    if (auto* d = m_delegate.get())
        d->userCenterHeadercolBtnClick();
}
void UserCenterHeaderView::uploadBtnClick() {
    if (auto* d = m_delegate.get())
        d->userCenterHeaderUploadkBtnClick();
}
void UserCenterHeaderView::changeImageBtnClick() {
    if (auto* d = m_delegate.get())
        d->userCenterHeaderChangeImageClick();
}

// Reads the advertising data at the moment of the tap, not at the last refresh, so the tap acts on
// what the application core holds now.
void UserCenterHeaderView::adClick() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.selectedWithAd(app.userCenterAdData());
}
