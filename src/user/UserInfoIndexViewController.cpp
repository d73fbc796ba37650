// The user page: loading, paging, the navigation bar's fade, the header's actions.
#include "user/UserInfoIndexViewController.h"

#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequest.h"
#include "net/QZRequestManager.h"
#include "user/BrelCustomCollectionViewFlowLayout.h"
#include "user/UserHeaderListViewController.h"
#include "user/UserLookViewController.h"
#include "util/UIColor.h"

#include <QJsonObject>

using namespace kit::ui;

namespace {

// Loads a user's profile and uploads page by page, shows them as a header above a three-column
// grid, and sends likes and follows. requestPage leads through onReply to initUI, which fills the
// header, adds the rows not yet listed and reloads the grid. A like or follow changes the profile
// and header without waiting for the backend and is taken back if the request fails. Request
// callbacks that touch the controller hold it weakly, so a reply to a closed page is dropped.
// viewDidLoad must have made the footer before a page is requested.
constexpr double kOwnHeaderHeight = UserInfoHeaderView::kHeight - 58;

double screenWidth() {
    return Screen::mainBounds().width();
}

// Counts are texts; a missing one reads as 0.
void addTo(QString& count, long delta) {
    // A count of "12" with a delta of -1 becomes "11"; the result is stored as text again, ready
    // for the header's labels.
    count = QString::number(model::ReplyValue::integerOfText(count) + delta);
}

} // namespace

// Starts with a blank profile, not a null one, because routed values are written into it and
// requestPage reads them before any reply has come.
UserInfoIndexViewController::UserInfoIndexViewController()
    : m_mediaUserModel(std::make_shared<model::MediaUserModel>()) {}

// The grid was given this controller as data source and delegate, and a view still holding the
// grid could keep it alive longer. The member is tested directly, since collectionView() would
// build a grid just to detach it.
UserInfoIndexViewController::~UserInfoIndexViewController() {
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

// Returns true for a field taken here; other fields go to the base class. Both values must be set
// before the first request, which sends them to name the user.
bool UserInfoIndexViewController::setRoutedValue(const QString& field, const QJsonValue& value) {
    if (field == QLatin1String("userId")) {
        m_mediaUserModel->userId = model::ReplyValue::rawText(value);
        return true;
    }
    if (field == QLatin1String("userType")) {
        m_mediaUserModel->userType = model::ReplyValue::rawText(value);
        return true;
    }
    return QRXBaseViewController::setRoutedValue(field, value);
}

// Built on first use. The member is assigned before the header is added, so calls that come back
// here meanwhile find the grid instead of building a second one.
CollectionView& UserInfoIndexViewController::collectionView() {
    if (!m_collectionView) {
        const QRectF screen = Screen::mainBounds();
        const double w = screen.width();
        // Three columns with two gaps of 3: a width of 375 gives (375 - 6) / 3 = 123. The cell
        // height below is then 123 / 123 * 190 + 56 = 246, where only the 190 part scales with the
        // width.
        const double item = (w - 6) / 3;
        // No section header here, so it lays out as a plain flow layout.
        BrelCustomCollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Vertical;
        layout.itemSize = QSizeF(item, item / 123 * 190 + 56);
        layout.minimumLineSpacing = 0;
        layout.minimumInteritemSpacing = 3;
        m_collectionView =
            std::make_shared<CollectionView>(QRectF(0, 0, w, screen.height()), layout);
        m_collectionView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->registerClass<HomeChildCollectionViewCell>(
            HomeChildCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
        EdgeInsets inset = m_collectionView->contentInset();
        // The header lies at negative y inside the grid's content, and the inset makes room for
        // it. With a 44-point status bar the inset is 284 and the offset -284, so the header's top
        // 44 points are off the screen at rest.
        inset.top = UserInfoHeaderView::kHeight - Screen::statusBarHeight();
        m_collectionView->setContentInset(inset);
        m_collectionView->setContentOffset(QPointF(0, -inset.top));
        m_collectionView->addSubview(headerView().sharedFromThis());
    }
    return *m_collectionView;
}

UserInfoHeaderView& UserInfoIndexViewController::headerView() {
    if (!m_headerView) {
        const double h = UserInfoHeaderView::kHeight;
        // Its bottom edge is at content y 0, where the first row starts, so it scrolls with the
        // rows without being one.
        m_headerView = View::make<UserInfoHeaderView>(QRectF(0, -h, screenWidth(), h));
        m_headerView->setDelegate(this);
    }
    return *m_headerView;
}

Label& UserInfoIndexViewController::noDataLabel() {
    if (!m_noDataLabel) {
        m_noDataLabel = View::make<Label>();
        // In the grid's content coordinates, so 150 points below the header's bottom edge.
        m_noDataLabel->setFrame(QRectF((screenWidth() - 200) / 2, 150, 200, 20));
        m_noDataLabel->setText(QStringLiteral("还没有上传过视频"));
        m_noDataLabel->setTextAlignment(Qt::AlignHCenter);
        m_noDataLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
        m_noDataLabel->setTextColor(UIColor::hexString(QStringLiteral("999999")));
    }
    return *m_noDataLabel;
}

FollowHandleView& UserInfoIndexViewController::followHandle() {
    if (!m_followHandle) {
        const QRectF screen = Screen::mainBounds();
        // Starts below the screen's bottom edge, out of sight until showIn is called for it.
        m_followHandle = View::make<FollowHandleView>(
            QRectF(0, screen.height() + 146, screen.width(), screen.height()));
        m_followHandle->setDelegate(this);
    }
    return *m_followHandle;
}

void UserInfoIndexViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_page = 1;
    view()->addSubview(collectionView().sharedFromThis());
    // The bar lies above the grid, transparent until the header has scrolled away.
    navBar().setAlpha(0);
    // Must agree with the alpha set above, as fadeNavBar compares against this value and not
    // against the bar.
    m_barTarget = 0;
    setWhiteNav(true);
    // Removing and adding the bar again puts it last among the subviews, which is what places it
    // above the grid just added.
    navBar().removeFromSuperview();
    view()->addSubview(navBar().sharedFromThis());
    // The footer is kept by this controller and keeps the callback, so a strong pointer in it
    // would be a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_footer = LoadMoreFooter::attach(collectionView(), [weak] {
        if (auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock()))
            self->footerRefreshAction();
    });
    // Stays hidden until initUI has rows to show.
    m_footer->setHidden(true);
}

void UserInfoIndexViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    // Every appearance asks again: it brings the header up to date after the avatar chooser and
    // the follows pager. Titles already in the grid are not added twice.
    refreshMoreMediaData();
}

// m_page is the highest page received so far, so after three pages this asks for the third again
// and not for the first two.
void UserInfoIndexViewController::refreshMoreMediaData() {
    requestPage(m_page);
}

void UserInfoIndexViewController::footerRefreshAction() {
    // The page number moves on only once the next page has arrived, so a lost page is asked for
    // again at the next pull.
    requestPage(m_page + 1);
}

void UserInfoIndexViewController::requestPage(unsigned long pageNo) {
    // A list asked for from its first page again may have pages again (titles uploaded since).
    if (pageNo == 1)
        m_footer->resetNoMoreData();
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getMediaUserInfoMediasWithType(
        m_mediaUserModel->userType, m_mediaUserModel->userId, QString::number(pageNo),
        QStringLiteral("30"),
        [weak, pageNo](const QJsonObject& reply) {
            if (auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock()))
                self->onReply(reply, pageNo);
        },
        [weak](const kit::HttpError&) {
            // m_page is left alone on failure; only the footer's spinner has to stop.
            if (auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock()))
                self->m_footer->endRefreshing();
        });
}

// A successful reply carries both the profile and one page of uploads, so every page also renews
// the header. An unsuccessful one leaves profile and rows as they are and just ends the footer's
// loading.
void UserInfoIndexViewController::onReply(const QJsonObject& reply, unsigned long pageNo) {
    bool noMore = false;
    if (model::ReplyValue::isSuccess(reply)) {
        auto profile =
            model::MediaUserModel::initVcWithDic(reply.value(QStringLiteral("data")).toObject());
        // A like or follow still waiting for its record id keeps the state the user chose.
        if (m_likePending) {
            profile->isZan = m_mediaUserModel->isZan;
            profile->zanNum = m_mediaUserModel->zanNum;
        }
        if (m_followPending) {
            // The page reply may have been made before the backend recorded the follow, and would
            // then flip the button back.
            profile->isFollow = m_mediaUserModel->isFollow;
            profile->fansNum = m_mediaUserModel->fansNum;
        }
        m_mediaUserModel = profile;
        m_hasProfile = true;
        // Replies may come out of order: with m_page at 3, a late reply for page 2 leaves it at 3.
        m_page = std::max(m_page, pageNo);
        initUI();
        // Only a page without rows ends the list; one that brings rows (titles uploaded since
        // the end was reached) lets the footer load more again.
        if (m_mediaUserModel->uploadMedias.empty()) {
            m_footer->endRefreshingWithNoMoreData();
            noMore = true;
        } else {
            m_footer->resetNoMoreData();
        }
    }
    // Page 1 is not loaded by the footer, so there is nothing to end. After the no-more-data state
    // has been set, a plain end is left out too.
    if (pageNo != 1 && !noMore)
        m_footer->endRefreshing();
}

void UserInfoIndexViewController::initUI() {
    const model::MediaUserModel& m = *m_mediaUserModel;
    setQztitle(m.userName);
    headerView().setMediaUserModel(m_mediaUserModel);
    if (m.isSelf) {
        // The own page has no follow block, so its header is 328 - 58 = 270 high and starts at
        // -270, which keeps its bottom edge at content y 0.
        headerView().setFrame(QRectF(0, -kOwnHeaderHeight, screenWidth(), kOwnHeaderHeight));
        EdgeInsets inset = collectionView().contentInset();
        const double top = UserInfoHeaderView::kHeight - Screen::statusBarHeight() - 58;
        // The inset differs only the first time, so later replies do not shift the grid again.
        if (inset.top != top) {
            const double shift = inset.top - top;
            inset.top = top;
            collectionView().setContentInset(inset);
            const QPointF offset = collectionView().contentOffset();
            // The header's top moved from -328 to -270, so the offset moves by the same 58 points:
            // with a 44-point status bar, from -284 to -226. The header stays where it was on the
            // screen, even if the user had scrolled.
            collectionView().setContentOffset(QPointF(offset.x(), offset.y() + shift));
        }
    }
    for (const model::MediaModelPtr& media : m.uploadMedias)
        if (media && m_listed.insert(media->vod_id).second)
            m_dataArray.push_back(media);
    m_footer->setHidden(m_dataArray.empty());
    if (m_dataArray.empty()) {
        collectionView().addSubview(noDataLabel().sharedFromThis());
        return;
    }
    // Uses the member, since noDataLabel() would create the label only to remove it.
    if (m_noDataLabel)
        m_noDataLabel->removeFromSuperview();
    std::weak_ptr<ViewController> weak = weak_from_this();
    kit::onMain([weak] {
        if (auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock())) {
            self->collectionView().reloadData();
            // The layout has to run before the footer is told of the scroll position, so that it
            // measures against the content with the new rows.
            self->collectionView().layoutIfNeeded();
            self->m_footer->scrollViewDidScroll(self->collectionView());
        }
    });
}

// Shows the current profile again after an edit in place, without touching the rows or the footer
// as initUI does.
void UserInfoIndexViewController::fillHeader() {
    headerView().setMediaUserModel(m_mediaUserModel);
}

// ---- the navigation bar's fade ----

void UserInfoIndexViewController::scrollViewDidScroll(ScrollView&) {
    fadeNavBar();
}

void UserInfoIndexViewController::fadeNavBar() {
    // The grid can report a scroll while it is still being built, before the header exists.
    if (!m_collectionView || !m_headerView)
        return;
    const bool notched = Screen::isNotched();
    const double y = m_collectionView->contentOffset().y();
    const double h = m_headerView->frame().height();
    // The thresholds belong to the 328-point header; the own page's shorter header rests 58
    // points further down, so its threshold moves with it (else its bar would show at rest).
    const double threshold = (notched ? -249 : -225) + (UserInfoHeaderView::kHeight - h);
    const double bar = Screen::navigationBarHeight();
    ImageView& nav = navBar();
    if (y < threshold) {
        // y + h is how far the header's top has passed the screen's top. With a 64-point bar and
        // the 328-point header, the bar fades out at y of -264 or less and in from -225; between
        // the two it keeps its state, so small movements do not make it flicker.
        if (y + h <= bar && m_barTarget != 0) {
            m_barTarget = 0;
            Animator::animate(0.1, [&nav] { nav.setAlpha(0); });
        }
        return;
    }
    // m_barTarget holds where the fade is heading, not the present alpha, so further scroll events
    // during the animation do not start it again.
    if (m_barTarget != 1) {
        m_barTarget = 1;
        Animator::animate(0.3, [&nav] { nav.setAlpha(1); });
    }
}

// ---- the header's actions ----

void UserInfoIndexViewController::userInfoHeaderUserLeftBtnClick() {
    leftBtnClick();
}

void UserInfoIndexViewController::userInfoHeaderUserHeaderClick() {
    // Before the first reply isSelf is just the blank profile's value, so it counts only once a
    // profile has arrived.
    if (!m_hasProfile || !m_mediaUserModel->isSelf)
        return;
    auto chooser = std::make_shared<UserHeaderListViewController>();
    chooser->setHidesBottomBarWhenPushed(true);
    if (NavigationController* nav = navigationController())
        nav->pushViewController(chooser, true);
}

// The follows count opens the pager with "1", the fans count with "2". It shares this page's
// profile object and is pushed only if there is a navigation controller.
void UserInfoIndexViewController::openLook(const QString& indexCate) {
    auto look = std::make_shared<UserLookViewController>();
    look->setWhiteNav(true);
    look->setIndexCate(indexCate);
    look->setMediaUserModel(m_mediaUserModel);
    look->setHidesBottomBarWhenPushed(true);
    if (NavigationController* nav = navigationController())
        nav->pushViewController(look, true);
}

void UserInfoIndexViewController::userInfoHeaderLookBtnClick() {
    openLook(QStringLiteral("1"));
}

void UserInfoIndexViewController::userInfoHeaderFanBtnClick() {
    openLook(QStringLiteral("2"));
}

void UserInfoIndexViewController::userInfoHeaderUserStarBtnClick(Button& button) {
    // An unlike needs the record id that the running like request will bring, so taps are ignored
    // until it is settled.
    if (m_likePending)
        return;
    model::MediaUserModel& m = *m_mediaUserModel;
    button.setSelected(!button.isSelected());
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The revert applies to the profile the change was made on; a newer profile from the
    // titles request already says what the backend holds.
    std::weak_ptr<model::MediaUserModel> changed = m_mediaUserModel;
    // liked and delta describe the state to return to: a failed like passes false and -1, a failed
    // unlike true and 1. A count of "12" thus goes to "13" and back to "12".
    auto revert = [weak, changed](bool liked, long delta) {
        kit::onMain([weak, changed, liked, delta] {
            auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock());
            auto profile = changed.lock();
            if (!self || !profile || profile != self->m_mediaUserModel)
                return;
            profile->isZan = liked;
            addTo(profile->zanNum, delta);
            self->fillHeader();
        });
    };
    // Reads the state after the flip above, so selected means the user has just liked.
    if (button.isSelected()) {
        m_likePending = true;
        QZRequest::request().starWithUserId(
            m.userId, m.userType,
            [weak, changed](const QJsonValue& id) {
                auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock());
                if (!self)
                    return;
                self->m_likePending = false;
                if (auto profile = changed.lock())
                    profile->zanId = model::ReplyValue::rawText(id);
                // A page reply may have replaced the profile while the like was on its way. The
                // next unlike reads zanId from the current one, so the id must be stored there as
                // well.
                if (self->m_mediaUserModel != changed.lock())
                    self->m_mediaUserModel->zanId = model::ReplyValue::rawText(id);
            },
            [weak, revert](const QString&) {
                if (auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock()))
                    self->m_likePending = false;
                revert(false, -1);
            });
        m.isZan = true;
        addTo(m.zanNum, 1);
    } else {
        // A like is withdrawn by its record id, not by the user's id, which is why zanId has to be
        // kept.
        QZRequest::request().cancelStarWithStarId(m.zanId, m.userType,
                                                  [revert](const QString&) { revert(true, 1); });
        m.isZan = false;
        addTo(m.zanNum, -1);
    }
    fillHeader();
}

void UserInfoIndexViewController::userInfoHeaderUserLookBtnClick(Button& button) {
    if (m_followPending)
        return;
    if (button.isSelected()) {
        // Cancelling a follow needs a confirmation: the button and profile stay as they are until
        // followHandleCacnelFollowClick is called.
        followHandle().showIn(*view());
        return;
    }
    model::MediaUserModel& m = *m_mediaUserModel;
    button.setSelected(true);
    m_followPending = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<model::MediaUserModel> changed = m_mediaUserModel;
    QZRequest::request().followWithUserId(
        m.userId, m.userType,
        [weak](const QJsonValue& id) {
            auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock());
            if (!self)
                return;
            self->m_followPending = false;
            // Stored on whichever profile is current, because cancelFollow reads followId from
            // there.
            self->m_mediaUserModel->followId = model::ReplyValue::rawText(id);
        },
        [weak, changed](const QString&) {
            auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock());
            if (!self)
                return;
            self->m_followPending = false;
            auto profile = changed.lock();
            // The count is taken back only on the profile that was raised; a newer one came with
            // its own numbers.
            if (!profile || profile != self->m_mediaUserModel)
                return;
            profile->isFollow = false;
            addTo(profile->fansNum, -1);
            self->fillHeader();
        });
    m.isFollow = true;
    addTo(m.fansNum, 1);
    fillHeader();
}

void UserInfoIndexViewController::followHandleCacnelFollowClick() {
    headerView().userCancelFollow();
    cancelFollow();
}

// Mirrors the follow: the profile changes at once, and a failed request sets isFollow again and
// returns the fan, so "12" goes to "11" and back to "12".
void UserInfoIndexViewController::cancelFollow() {
    model::MediaUserModel& m = *m_mediaUserModel;
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<model::MediaUserModel> changed = m_mediaUserModel;
    QZRequest::request().cancelFollowWithFollowId(
        m.followId, m.userType, [weak, changed](const QString&) {
            auto self = std::static_pointer_cast<UserInfoIndexViewController>(weak.lock());
            auto profile = changed.lock();
            if (!self || !profile || profile != self->m_mediaUserModel)
                return;
            profile->isFollow = true;
            addTo(profile->fansNum, 1);
            self->fillHeader();
        });
    m.isFollow = false;
    addTo(m.fansNum, -1);
    fillHeader();
}

// ---- the grid ----

int UserInfoIndexViewController::numberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
UserInfoIndexViewController::cellForItemAtIndexPath(CollectionView& grid, IndexPath ip) {
    // The cast relies on this identifier being registered for HomeChildCollectionViewCell in
    // collectionView().
    auto cell = std::static_pointer_cast<HomeChildCollectionViewCell>(
        grid.dequeueReusableCell(HomeChildCollectionViewCell::kReuseIdentifier, ip));
    // A row outside the list gets the cell as dequeued, without a model, because indexing does not
    // check the range.
    if (ip.row >= 0 && ip.row < static_cast<int>(m_dataArray.size()))
        cell->setModel(m_dataArray[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void UserInfoIndexViewController::didSelectItemAtIndexPath(CollectionView&, IndexPath ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(m_dataArray.size()))
        return;
    // The entry can be dereferenced without a test because initUI lists no null titles.
    VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaModel(
        *m_dataArray[static_cast<std::size_t>(ip.row)], this);
}
