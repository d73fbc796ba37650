// The user card of the play screen.
#include "user/UserInfoCardView.h"

#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "user/UserInfoIndexViewController.h"
#include "util/SlideInCard.h"
#include "util/UIColor.h"
#include "util/UIView.h"

#include <QUrl>

using namespace kit::ui;

namespace {

// Builds a centred profile panel over a backdrop and switches it between loading, filled and
// failed states. The caller names the user with setUser() and then starts requestProfile(), which
// ends in setMUserModel() or requestFaild(); tapGesture() sends the same request again from the
// failed state. The stored profile feeds the labels, the poster strip and the user's page opened
// by openUserPage(). m_leaving marks the card as closing, and the network callbacks check it
// through isShowing() before they touch any view.
constexpr double kPanelWidth = 274;
// The panel width less a margin of 20 on either side: 274 - 40 = 234.
constexpr double kStripWidth = 234;
constexpr double kStripHeight = 139;
constexpr double kBlockHeight = 44;

std::shared_ptr<Label> label(const QString& font, double size, const QString& colour,
                             Qt::Alignment align = Qt::AlignLeft) {
    auto l = View::make<Label>();
    l->setFont(Fonts::named(font, size));
    l->setTextColor(UIColor::hexString(colour));
    l->setTextAlignment(align);
    return l;
}

// The two states swap emphasis: white text on orange normally, orange text on a pale fill when
// selected. setMUserModel() picks the state from the profile's flags.
std::shared_ptr<Button> cardButton(const QString& title, const QString& selectedTitle) {
    auto b = View::make<Button>();
    b->setTitle(title);
    b->setTitle(selectedTitle, Selected);
    b->setTitleColor(UIColor::hexString(QStringLiteral("ffffff")));
    b->setTitleColor(UIColor::hexString(QStringLiteral("ffad43")), Selected);
    b->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    // A single flat colour, so a 4 by 4 image is enough to serve as a background of a larger
    // button.
    QImage orange(4, 4, QImage::Format_ARGB32_Premultiplied);
    orange.fill(UIColor::hexString(QStringLiteral("ffad43")));
    QImage light(4, 4, QImage::Format_ARGB32_Premultiplied);
    light.fill(UIColor::hexString(QStringLiteral("fff4e6")));
    b->setBackgroundImage(orange);
    b->setBackgroundImage(light, Selected);
    // Half the button height of 32 set in layoutSubviews(), which makes the ends fully round.
    b->setCornerRadius(16);
    b->setClipsToBounds(true);
    return b;
}

// Keeps a tap recogniser off the touches inside one view: the backdrop's off the panel (a tap
// on the panel is never also a tap on the backdrop) and the panel's off the strip (a tap on a
// poster does nothing).
class TapOutsideGuard : public GestureRecognizerDelegate {
public:
    // Holds the view weakly, so the guard doesn't prolong its life. Once that view is gone,
    // nothing is excluded and every touch is accepted.
    explicit TapOutsideGuard(std::weak_ptr<View> excluded) : m_excluded(std::move(excluded)) {}
    // The touch is converted to the excluded view's own coordinates before the test. For the 234
    // by 139 strip, a touch at (10, 10) is refused and one at (10, 150) is accepted.
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
        auto excluded = m_excluded.lock();
        return !excluded || !excluded->bounds().contains(touch.locationIn(excluded.get()));
    }

private:
    std::weak_ptr<View> m_excluded;
};

} // namespace

// Creates every subview up front, since layoutSubviews() and the accessors dereference them
// without null checks. The network isn't used here: the card stays in its loading state until a
// profile or a failure is delivered.
UserInfoCardView::UserInfoCardView(const QRectF& frame) : View(frame) {
    // The height of 380 is provisional; the layoutSubviews() call at the end of the constructor
    // replaces it with the computed one.
    m_showSubView = SlideInCard::makeCard(QRectF(0, 0, kPanelWidth, 380), 10);
    addSubview(m_showSubView);

    m_userHeader = View::make<ImageView>();
    m_userHeader->setImageNamed(QStringLiteral("pic_user_photo_default"));
    m_userHeader->setContentMode(ContentMode::ScaleAspectFill);
    // Half of the 56 by 56 frame given in layoutSubviews(), so the clipped picture is a circle.
    m_userHeader->setCornerRadius(28);
    m_userHeader->setClipsToBounds(true);
    m_userTitle = label(QStringLiteral("PingFangSC-Semibold"), 17, QStringLiteral("333333"));
    m_totalUploadMedias = label(QStringLiteral("PingFangSC-Regular"), 12, QStringLiteral("999999"));
    for (const auto& v :
         std::initializer_list<ViewPtr>{m_userHeader, m_userTitle, m_totalUploadMedias})
        m_showSubView->addSubview(v);

    // Holds the addresses of the members, so that one loop can create each label and store it in
    // its own field.
    struct Count {
        std::shared_ptr<Label>* count;
        std::shared_ptr<Label>* text;
        const char* caption;
    };
    for (const Count& c :
         {Count{&m_starCount, &m_starText, "获赞"}, Count{&m_lookCount, &m_lookText, "关注"},
          Count{&m_funCount, &m_funText, "粉丝"}}) {
        *c.count = label(QStringLiteral("PingFangSC-Semibold"), 16, QStringLiteral("333333"),
                         Qt::AlignHCenter);
        (*c.count)->setText(QStringLiteral("-"));
        *c.text = label(QStringLiteral("PingFangSC-Regular"), 12, QStringLiteral("999999"),
                        Qt::AlignHCenter);
        (*c.text)->setText(QString::fromUtf8(c.caption));
        m_showSubView->addSubview(*c.count);
        m_showSubView->addSubview(*c.text);
    }

    m_lookSubView = View::make<View>();
    m_lookSubView->setClipsToBounds(true);
    m_lookBtn = cardButton(QStringLiteral("+ 关注"), QStringLiteral("已关注"));
    m_starBtn = cardButton(QStringLiteral("点赞"), QStringLiteral("已点赞"));
    m_lookSubView->addSubview(m_lookBtn);
    m_lookSubView->addSubview(m_starBtn);
    m_showSubView->addSubview(m_lookSubView);

    m_mediaSubView = View::make<View>();
    m_mediaSubView->setClipsToBounds(true);
    m_showSubView->addSubview(m_mediaSubView);
    m_noMediaData =
        label(QStringLiteral("PingFangSC-Regular"), 13, QStringLiteral("999999"), Qt::AlignHCenter);
    m_noMediaData->setText(QStringLiteral("Ta还没有上传过视频"));
    m_noMediaData->setHidden(true);
    m_loadingView = View::make<ImageView>();
    m_loadingView->setContentMode(ContentMode::ScaleAspectFit);

    // The failure picture and text are children of the panel and not of the strip's container,
    // because requestFaild() hides that container while they have to be visible.
    m_noDataView = View::make<ImageView>();
    m_noDataView->setImageNamed(QStringLiteral("pic_card_failed"));
    m_noDataView->setContentMode(ContentMode::ScaleAspectFit);
    m_noDataView->setHidden(true);
    m_noDataLabel =
        label(QStringLiteral("PingFangSC-Regular"), 13, QStringLiteral("999999"), Qt::AlignHCenter);
    m_noDataLabel->setText(QStringLiteral("加载失败，轻点图片重试"));
    m_noDataLabel->setHidden(true);
    m_showSubView->addSubview(m_noDataView);
    m_showSubView->addSubview(m_noDataLabel);

    m_moreBtn = View::make<Button>();
    m_moreBtn->setTitle(QStringLiteral("查看Ta的主页 >"));
    m_moreBtn->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_showSubView->addSubview(m_moreBtn);
    m_closeBtn = View::make<Button>();
    m_closeBtn->setImage(Resources::image(QStringLiteral("ic_card_close")));
    m_showSubView->addSubview(m_closeBtn);

    // Creation: the buttons wait for a profile; the loading animation runs meanwhile.
    m_lookBtn->setEnabled(false);
    m_starBtn->setEnabled(false);
    m_moreBtn->setTitleColor(UIColor::hexString(QStringLiteral("FEAD42")));
    m_totalUploadMedias->setTextColor(UIColor::hexString(QStringLiteral("888888")));
    m_loadingView->setAnimatedImage(Resources::animatedImage(QStringLiteral("playerloading")));
    m_loadingView->startAnimating();
    m_loadingView->setHidden(false);
    // This call also creates the grid. It has to come before m_panelGuard is built from
    // m_collectionView, which would otherwise be null and leave the strip unguarded.
    m_mediaSubView->addSubview(collectionView().sharedFromThis());
    m_mediaSubView->addSubview(m_noMediaData);
    m_mediaSubView->addSubview(m_loadingView);

    // Capturing the bare this pointer suits these handlers because the controls are the card's own
    // subviews; the network callbacks, which can outlive the card, use weak pointers instead.
    m_moreBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { moreBtnClick(); });
    m_lookBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { lookBtnClick(); });
    m_starBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { starBtnClick(); });
    m_closeBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { closeSelf(); });

    auto retry = std::make_shared<TapGestureRecognizer>();
    retry->addTarget([this](GestureRecognizer&) { tapGesture(); });
    m_noDataView->addGestureRecognizer(retry);
    m_noDataView->setUserInteractionEnabled(true);
    auto backdrop = std::make_shared<TapGestureRecognizer>();
    backdrop->addTarget([this](GestureRecognizer&) { closeSelf(); });
    // The recogniser is given a raw pointer, so the card keeps the guard alive in a member; a
    // local shared_ptr would leave the delegate dangling.
    m_backdropGuard = std::make_shared<TapOutsideGuard>(m_showSubView);
    backdrop->setDelegate(m_backdropGuard.get());
    addGestureRecognizer(backdrop);
    auto panel = std::make_shared<TapGestureRecognizer>();
    panel->addTarget([this](GestureRecognizer&) { tap3Gesture(); });
    m_panelGuard = std::make_shared<TapOutsideGuard>(m_collectionView);
    panel->setDelegate(m_panelGuard.get());
    m_showSubView->addGestureRecognizer(panel);
    layoutSubviews();
}

// The strip is shared and holds raw pointers to this card, so they are cleared before the card's
// memory goes away.
UserInfoCardView::~UserInfoCardView() {
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

CollectionView& UserInfoCardView::collectionView() {
    if (!m_collectionView) {
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Vertical;
        // Three posters and two gaps fill the strip exactly: 3 * 74 + 2 * 6 = 234. A wider cell or
        // gap would push the third poster to the next row.
        layout.itemSize = QSizeF(74, 138);
        layout.minimumInteritemSpacing = 6;
        m_collectionView =
            std::make_shared<CollectionView>(QRectF(0, 0, kStripWidth, kStripHeight), layout);
        m_collectionView->setShowsVerticalScrollIndicator(false);
        // One row of 138 fits the strip's height of 139. With scrolling off and clipping on,
        // posters in later rows can't be brought into view, even though the data source reports
        // them all.
        m_collectionView->setScrollEnabled(false);
        m_collectionView->setBackgroundColor(QColor());
        m_collectionView->setClipsToBounds(true);
        m_collectionView->registerClass<HomeChildCollectionViewCell>(
            HomeChildCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
    }
    return *m_collectionView;
}

// Everything below the counts hangs off the height of the button row, so changing
// m_lookSubViewHeight and asking for a layout is enough to move the strip, the failure view and
// the more button together.
void UserInfoCardView::layoutSubviews() {
    const QRectF b = bounds();
    // With the button row at 44 the strip starts at 190 and the panel is 190 + 139 + 54 = 383
    // high. With the row collapsed to 0 the strip starts at 146 and the panel shrinks to 339.
    const double media = 146 + m_lookSubViewHeight;
    const double panelHeight = media + kStripHeight + 54;
    m_showSubView->setFrame(QRectF((b.width() - kPanelWidth) / 2, (b.height() - panelHeight) / 2,
                                   kPanelWidth, panelHeight));
    m_closeBtn->setFrame(QRectF(kPanelWidth - 40, 4, 36, 36));
    m_userHeader->setFrame(QRectF(20, 24, 56, 56));
    // The width ends the name at 88 + 146 = 234, exactly where the close button begins, so a long
    // name doesn't run under it.
    m_userTitle->setFrame(QRectF(88, 30, kPanelWidth - 88 - 40, 22));
    m_totalUploadMedias->setFrame(QRectF(88, 56, kPanelWidth - 108, 16));
    const double third = kPanelWidth / 3;
    Label* counts[] = {m_starCount.get(), m_lookCount.get(), m_funCount.get()};
    Label* texts[] = {m_starText.get(), m_lookText.get(), m_funText.get()};
    for (int i = 0; i < 3; ++i) {
        counts[i]->setFrame(QRectF(third * i, 94, third, 20));
        texts[i]->setFrame(QRectF(third * i, 116, third, 16));
    }
    m_lookSubView->setFrame(QRectF(0, 140, kPanelWidth, m_lookSubViewHeight));
    m_lookBtn->setFrame(QRectF(20, 6, 112, 32));
    // Mirrors the follow button's margin: that one spans 20 to 132 and this one 142 to 254,
    // leaving a gap of 10.
    m_starBtn->setFrame(QRectF(kPanelWidth - 20 - 112, 6, 112, 32));
    m_mediaSubView->setFrame(QRectF(20, media, kStripWidth, kStripHeight));
    m_noMediaData->setFrame(QRectF(0, 50, kStripWidth, 20));
    m_loadingView->setFrame(QRectF((kStripWidth - 60) / 2, (kStripHeight - 60) / 2, 60, 60));
    m_noDataView->setFrame(QRectF((kPanelWidth - 80) / 2, media + 20, 80, 64));
    m_noDataLabel->setFrame(QRectF(0, media + 92, kPanelWidth, 18));
    m_moreBtn->setFrame(QRectF(20, media + kStripHeight + 10, kStripWidth, 34));
}

// Stores the identity without requesting anything, so it has to be called before requestProfile();
// both that request and the retry read these fields.
void UserInfoCardView::setUser(const QString& userId, const QString& userType) {
    m_userId = userId;
    m_userType = userType;
}

// Moves the card to its filled state. A null profile is ignored before anything changes, so the
// loading animation goes on and the buttons stay as they were.
void UserInfoCardView::setMUserModel(model::MediaUserModelPtr profile) {
    if (!profile)
        return;
    const model::MediaUserModel& m = *profile;
    m_lookBtn->setEnabled(true);
    m_starBtn->setEnabled(true);
    m_mUserModel = profile;
    auto user = model::UserModel::current();
    // On the user's own card the follow and like buttons are removed. With nobody signed in, or
    // with an empty id in the profile, the comparison is skipped and the buttons stay.
    if (user && !m.userId.isEmpty() && m.userId == user->token_id()) {
        m_lookSubView->setHidden(true);
        m_lookSubViewHeight = 0;
    }
    m_noMediaData->setHidden(!m.uploadMedias.empty());
    // Whatever the profile holds, the wait is over.
    m_loadingView->stopAnimating();
    m_loadingView->setHidden(true);
    m_totalUploadMedias->setText(QStringLiteral("共%1部视频").arg(m.uploadTotal));
    // The grid's data source reads this array, so it has to be replaced before the reload at the
    // end of the method.
    m_dataArray = m.uploadMedias;
    m_lookBtn->setSelected(m.isFollow);
    m_starBtn->setSelected(m.isZan);
    m_userTitle->setText(m.userName);
    m_lookCount->setText(m.followNum);
    m_starCount->setText(m.zanNum);
    m_funCount->setText(m.fansNum);
    m_userHeader->setImageWithURL(QUrl(m.pic), QStringLiteral("pic_user_photo_default"));
    // Applies a possibly collapsed button row; hiding the row alone would leave its 44 points
    // empty.
    setNeedsLayout();
    collectionView().reloadData();
}

// The card must already be held by a shared_ptr, or the weak pointer is empty and both callbacks
// do nothing. It should also have been added to a superview by the time the reply comes, because
// isShowing() requires one.
void UserInfoCardView::requestProfile() {
    std::weak_ptr<View> weak = weak_from_this();
    QZRequestManager::manger().getMediaUserCardInfoWithType(
        m_userType, m_userId,
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<UserInfoCardView>(weak.lock());
            if (!self || !self->isShowing() || !model::ReplyValue::isSuccess(reply))
                return;
            self->setMUserModel(
                model::MediaUserModel::initWithDic(reply.value(QStringLiteral("data")).toObject()));
        },
        [weak](const kit::HttpError&) {
            auto self = std::static_pointer_cast<UserInfoCardView>(weak.lock());
            if (self && self->isShowing())
                self->requestFaild();
        });
}

// Swaps the whole strip for the failure picture and text. The count labels and the buttons are
// left untouched, so on a first failure the counts still read "-" and the follow and like buttons
// remain disabled.
void UserInfoCardView::requestFaild() {
    m_noDataView->setHidden(false);
    m_noDataLabel->setHidden(false);
    m_noMediaData->setHidden(true);
    m_loadingView->stopAnimating();
    m_loadingView->setHidden(true);
    m_mediaSubView->setHidden(true);
}

// Restores the strip's container before asking again, because setMUserModel() fills the strip but
// doesn't unhide the container that requestFaild() hid.
void UserInfoCardView::tapGesture() {
    m_noDataView->setHidden(true);
    m_noDataLabel->setHidden(true);
    m_mediaSubView->setHidden(false);
    std::weak_ptr<View> weak = weak_from_this();
    QZRequestManager::manger().getMediaUserCardInfoWithType(
        m_userType, m_userId,
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<UserInfoCardView>(weak.lock());
            if (!self || !self->isShowing() || !model::ReplyValue::isSuccess(reply))
                return;
            self->setMUserModel(
                model::MediaUserModel::initWithDic(reply.value(QStringLiteral("data")).toObject()));
        },
        [](const kit::HttpError&) {});
}

// Shared by the panel tap and the follow, like and more buttons. Before a profile has arrived it
// returns at once and the card stays open, since the page is built from that profile.
void UserInfoCardView::openUserPage() {
    if (!m_mUserModel)
        return;
    auto* current = VazAvaVud::defaultObj().getCurrentVC();
    NavigationController* nav = current ? current->navigationController() : nullptr;
    // The current controller may itself be the navigation controller, in which case it is used
    // directly. The cast of a null pointer gives null, so having no current controller is covered
    // too.
    if (!nav)
        nav = dynamic_cast<NavigationController*>(current);
    if (nav) {
        auto page = std::make_shared<UserInfoIndexViewController>();
        page->setWhiteNav(true);
        page->setHidesBottomBarWhenPushed(true);
        page->setMediaUserModel(m_mUserModel);
        nav->pushViewController(page, true);
    }
    // Reached even when there was no navigation controller to push on, so the card closes either
    // way. The flag is set first, so isShowing() is already false when the removal starts.
    m_leaving = true;
    removeFromSuperview();
}

void UserInfoCardView::tap3Gesture() {
    openUserPage();
}

void UserInfoCardView::moreBtnClick() {
    openUserPage();
}

// Neither this nor starBtnClick() sends a follow or like request or changes the button's state;
// both lead to the user's page.
void UserInfoCardView::lookBtnClick() {
    openUserPage();
}

void UserInfoCardView::starBtnClick() {
    openUserPage();
}

// The flag matters while the card slides out: it still has a superview then, so without the flag
// isShowing() would let a late reply refill it.
void UserInfoCardView::closeSelf() {
    m_leaving = true;
    UIView::removeSelf(*this);
}

int UserInfoCardView::numberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell> UserInfoCardView::cellForItemAtIndexPath(CollectionView& grid,
                                                                             IndexPath ip) {
    auto cell = std::static_pointer_cast<HomeChildCollectionViewCell>(
        grid.dequeueReusableCell(HomeChildCollectionViewCell::kReuseIdentifier, ip));
    // The row is checked as a signed number before the cast, because a negative value would turn
    // into a huge index. A row outside the array gets the dequeued cell without a new model.
    if (ip.row >= 0 && ip.row < static_cast<int>(m_dataArray.size()))
        cell->setModel(m_dataArray[static_cast<std::size_t>(ip.row)]);
    return cell;
}
