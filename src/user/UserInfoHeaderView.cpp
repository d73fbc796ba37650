// The user page's header.
#include "user/UserInfoHeaderView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/ReplyValue.h"
#include "user/TopRoundedView.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

namespace {

// Builds the subviews of a user page's header once, in the constructor, then fills them from a
// profile and places them by arithmetic. setMediaUserModel copies the profile's texts and flags
// into the labels and buttons and asks for a layout pass; layoutSubviews reads m_lookSubViewHeight
// to open or collapse the block with the follow and like buttons. Taps run the other way: a
// control calls a method here, which passes the tap to the delegate if there is one. The header
// itself changes no profile and sends no follow or like request.
constexpr double kAvatarSide = 64;
constexpr double kCapHeight = 12;

QColor white(double alpha = 1) {
    return UIColor::hexString(QStringLiteral("ffffff"), alpha);
}

std::shared_ptr<Label> label(const QString& font, double size, const QColor& colour) {
    auto l = View::make<Label>();
    l->setFont(Fonts::named(font, size));
    l->setTextColor(colour);
    return l;
}

// The title, its colour, the icon and the background are set up for both states here, so callers
// need only setSelected to turn the button over.
std::shared_ptr<Button> blockButton(const QString& title, const QString& selectedTitle,
                                    const QString& image, const QString& selectedImage) {
    auto b = View::make<Button>();
    b->setTitle(title);
    b->setTitle(selectedTitle, Selected);
    b->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")));
    b->setTitleColor(white(), Selected);
    b->setImage(Resources::image(image));
    b->setImage(Resources::image(selectedImage), Selected);
    b->setTitleEdgeInsets(EdgeInsets{0, 6, 0, 0});
    b->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    // White with orange text; orange with white text while selected.
    QImage orange(4, 4, QImage::Format_ARGB32_Premultiplied);
    // The background colour belongs to the button as a whole, not to a state, so the orange comes
    // from a small filled image that covers the white while selected.
    orange.fill(UIColor::hexString(QStringLiteral("ffad43")));
    b->setBackgroundImage(orange, Selected);
    b->setBackgroundColor(white());
    // Half of the 36-point height that layoutSubviews gives the button, so its ends are half
    // circles. A change of height there needs a change here; the clipping below cuts the orange
    // image to the same shape.
    b->setCornerRadius(18);
    b->setClipsToBounds(true);
    return b;
}

} // namespace

// The subviews are all made before the closing layoutSubviews call, which dereferences them
// without checks.
UserInfoHeaderView::UserInfoHeaderView(const QRectF& frame) : View(frame) {
    setBackgroundColor(white());
    m_background = View::make<ImageView>();
    m_background->setImageNamed(QStringLiteral("pic_user_header_bg"));
    m_background->setContentMode(ContentMode::ScaleToFill);
    addSubview(m_background);

    m_backBtn = View::make<Button>();
    m_backBtn->setImage(Resources::image(QStringLiteral("ic_user_back_white")));
    // The control lambdas keep a bare this: the header owns the buttons, and a shared pointer to
    // it in them would make a cycle.
    m_backBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { leftBtnClick(); });
    addSubview(m_backBtn);

    m_userHeader = View::make<ImageView>();
    m_userHeader->setImageNamed(QStringLiteral("pic_user_photo_default"));
    m_userHeader->setContentMode(ContentMode::ScaleAspectFill);
    m_userHeader->setCornerRadius(kAvatarSide / 2);
    m_userHeader->setClipsToBounds(true);
    m_userHeader->setBorderWidth(2);
    m_userHeader->setBorderColor(white());
    addSubview(m_userHeader);

    m_userTitle = label(QStringLiteral("PingFangSC-Semibold"), 20, white());
    addSubview(m_userTitle);
    m_totalMediaCountLabel = label(QStringLiteral("PingFangSC-Regular"), 13, white(0.85));
    addSubview(m_totalMediaCountLabel);

    m_starCountBtn = countButton(m_starCount, m_starText, QStringLiteral("获赞"));
    m_lookCountBtn = countButton(m_lookCount, m_lookText, QStringLiteral("关注"));
    m_funCountBtn = countButton(m_funCount, m_funText, QStringLiteral("粉丝"));
    m_starCountBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { starBtnClick(); });
    m_lookCountBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { lookBtnClick(); });
    m_funCountBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { fanBtnClick(); });

    m_lookSubView = View::make<View>();
    m_lookSubView->setClipsToBounds(true);
    m_lookBtn =
        blockButton(QStringLiteral("关注"), QStringLiteral("已关注"),
                    QStringLiteral("ic_user_follow_orange"), QStringLiteral("ic_user_followed"));
    m_starBtn = blockButton(QStringLiteral("点赞"), QStringLiteral("已点赞"),
                            QStringLiteral("ic_user_zan"), QStringLiteral("ic_user_zan_selected"));
    m_lookBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { userLookBtnClick(); });
    m_starBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { userStarBtnClick(); });
    m_lookSubView->addSubview(m_lookBtn);
    m_lookSubView->addSubview(m_starBtn);
    addSubview(m_lookSubView);

    m_bottomCap = View::make<TopRoundedView>(kCapHeight, white());
    addSubview(m_bottomCap);

    // Created without a profile: the buttons wait for one and the block is collapsed.
    m_lookBtn->setEnabled(false);
    m_starBtn->setEnabled(false);
    m_lookSubViewHeight = 0;
    m_lookSubView->setHidden(true);

    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([this](GestureRecognizer&) { tapGesture(); });
    m_userHeader->addGestureRecognizer(tap);
    m_userHeader->setUserInteractionEnabled(true);
    layoutSubviews();
}

// count and caption are out parameters: the caller's members are set to new labels, which
// layoutSubviews and setMediaUserModel use later. The button is added to the header here, so the
// caller only attaches the action.
std::shared_ptr<Button> UserInfoHeaderView::countButton(std::shared_ptr<Label>& count,
                                                        std::shared_ptr<Label>& caption,
                                                        const QString& text) {
    auto button = View::make<Button>();
    count = label(QStringLiteral("PingFangSC-Semibold"), 18, white());
    count->setTextAlignment(Qt::AlignHCenter);
    count->setText(QStringLiteral("0"));
    caption = label(QStringLiteral("PingFangSC-Regular"), 12, white(0.8));
    caption->setTextAlignment(Qt::AlignHCenter);
    caption->setText(text);
    // The labels cover 22 and 16 of the button's 40 points; without interaction they leave the
    // touch to the button beneath.
    count->setUserInteractionEnabled(false);
    caption->setUserInteractionEnabled(false);
    button->addSubview(count);
    button->addSubview(caption);
    addSubview(button);
    return button;
}

void UserInfoHeaderView::layoutSubviews() {
    const QRectF b = bounds();
    const double w = b.width();
    // The page keeps the top status-bar height of the header above the screen at rest, so the
    // back button sits that far lower again, just under the status bar.
    const double s = Screen::statusBarHeight();
    // Laid out from the top: the own page's shorter header ends where the collapsed block is.
    const double bodyTop = kHeight - kCapHeight - kLookSubViewHeight - 122;
    m_background->setFrame(QRectF(0, 0, w, b.height()));
    // With a 20-point status bar this is 40 in the header, which is 20 on the screen at rest.
    m_backBtn->setFrame(QRectF(4, 2 * s, 44, 44));
    m_userHeader->setFrame(QRectF(20, bodyTop, kAvatarSide, kAvatarSide));
    m_userTitle->setFrame(QRectF(98, bodyTop + 8, w - 118, 26));
    m_totalMediaCountLabel->setFrame(QRectF(98, bodyTop + 38, w - 118, 18));
    const double countsTop = bodyTop + 78;
    const double third = w / 3;
    // The three arrays run in the same order, left to right, so one index picks a button with its
    // own two labels. The label frames are relative to the button, hence their x of 0.
    Button* buttons[] = {m_starCountBtn.get(), m_lookCountBtn.get(), m_funCountBtn.get()};
    Label* counts[] = {m_starCount.get(), m_lookCount.get(), m_funCount.get()};
    Label* captions[] = {m_starText.get(), m_lookText.get(), m_funText.get()};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setFrame(QRectF(third * i, countsTop, third, 40));
        counts[i]->setFrame(QRectF(0, 0, third, 22));
        captions[i]->setFrame(QRectF(0, 24, third, 16));
    }
    // Measured from the bottom, unlike the rows above. A 328-point header with the block open
    // gives 328 - 12 - 58 = 258; a 270-point one with it collapsed gives 270 - 12 - 0 = 258, so
    // both meet the counts at the same place.
    const double blockTop = b.height() - kCapHeight - m_lookSubViewHeight;
    m_lookSubView->setFrame(QRectF(0, blockTop, w, m_lookSubViewHeight));
    // Two side margins of 20 and a gap of 15 come off first: at a width of 375 each button gets
    // 160, at x 20 and x 195.
    const double buttonWidth = (w - 20 * 2 - 15) / 2;
    m_lookBtn->setFrame(QRectF(20, 8, buttonWidth, 36));
    m_starBtn->setFrame(QRectF(20 + buttonWidth + 15, 8, buttonWidth, 36));
    m_bottomCap->setFrame(QRectF(0, b.height() - kCapHeight, w, kCapHeight));
}

// A null profile changes nothing, so the last one stays on show. The header shares the caller's
// object but does not watch it: after an edit in place the caller has to pass it in again.
void UserInfoHeaderView::setMediaUserModel(model::MediaUserModelPtr profile) {
    if (!profile)
        return;
    m_mediaUserModel = profile;
    const model::MediaUserModel& m = *profile;
    m_lookBtn->setEnabled(true);
    m_starBtn->setEnabled(true);
    if (!m.isSelf) {
        m_lookSubViewHeight = kLookSubViewHeight;
        m_lookSubView->setHidden(false);
    }
    m_userTitle->setText(m.userName);
    m_userHeader->setImageWithURL(QUrl(m.pic), QStringLiteral("pic_user_photo_default"));
    m_lookCount->setText(m.followNum);
    m_starCount->setText(m.zanNum);
    m_funCount->setText(m.fansNum);
    m_lookBtn->setSelected(m.isFollow);
    m_starBtn->setSelected(m.isZan);
    m_totalMediaCountLabel->setText(QStringLiteral("共%1部视频").arg(m.uploadTotal));
    // With a total of 0 the line is hidden rather than reading as zero videos.
    m_totalMediaCountLabel->setHidden(model::ReplyValue::integerOfText(m.uploadTotal) == 0);
    // The frames depend on the block height, which may just have changed.
    setNeedsLayout();
}

// Turns only the button over. The profile keeps its isFollow, which the caller has to update, or
// the next setMediaUserModel selects the button again.
void UserInfoHeaderView::userCancelFollow() {
    m_lookBtn->setSelected(false);
}

// The delegate is looked up anew at each tap, and without one the tap is dropped.
void UserInfoHeaderView::leftBtnClick() {
    if (auto* d = m_delegate.get())
        d->userInfoHeaderUserLeftBtnClick();
}

void UserInfoHeaderView::tapGesture() {
    if (auto* d = m_delegate.get())
        d->userInfoHeaderUserHeaderClick();
}

void UserInfoHeaderView::starBtnClick() {
    if (auto* d = m_delegate.get())
        d->userInfoHeaderStarBtnClick();
}

void UserInfoHeaderView::lookBtnClick() {
    // A profile is required too, unlike for the back, avatar and likes taps above, because the
    // delegate acts on the user being shown.
    if (auto* d = m_delegate.get(); d && m_mediaUserModel)
        d->userInfoHeaderLookBtnClick();
}

void UserInfoHeaderView::fanBtnClick() {
    if (auto* d = m_delegate.get(); d && m_mediaUserModel)
        d->userInfoHeaderFanBtnClick();
}

// The button is passed on unflipped: the delegate reads its selected state to tell a follow from a
// cancel, and sets the new state itself.
void UserInfoHeaderView::userLookBtnClick() {
    if (auto* d = m_delegate.get(); d && m_mediaUserModel)
        d->userInfoHeaderUserLookBtnClick(*m_lookBtn);
}

void UserInfoHeaderView::userStarBtnClick() {
    if (auto* d = m_delegate.get(); d && m_mediaUserModel)
        d->userInfoHeaderUserStarBtnClick(*m_starBtn);
}
