// The "我的" tab.
#include "user/UserCenterViewController.h"

#include "app/AppNotifications.h"
#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "store/LocalDBManager.h"
#include "user/BrelCustomCollectionViewFlowLayout.h"
#include "user/UserCenterItemCollectionViewCell.h"
#include "util/Tools.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace {
// Runs the profile tab: a three-column grid of entries with the profile header placed in the inset
// above it. The grid and header are built together on first use, and viewWillAppear() refreshes
// both, while notifications about the user or the advertising update the header in between. Taps
// on grid items are routed by caption and header taps arrive as delegate calls; both end in
// push(). A newly picked avatar is scaled, saved, uploaded and then confirmed to the server before
// the header is redrawn.
const QString kCellId = QStringLiteral("UserCenterItemCollectionViewCell");
// This id and kCellId are used both for registering and for dequeuing, so the two uses must stay
// the same.
const QString kFooterId = QStringLiteral("MyCollectionViewFooterView");

QJsonObject item(const QString& title, const QString& icon) {
    return QJsonObject{{"title", title}, {"icon", icon}};
}

// Height that collectionView() leaves free at the bottom of the screen, so that the grid ends
// above the tab bar.
double tabBarHeight() {
    return Screen::isNotched() ? 83 : 49;
}
} // namespace

// The grid holds this controller as data source and delegate, and being shared it may live longer,
// so both are cleared. The member is tested directly because collectionView() would build a grid
// just to take it down.
UserCenterViewController::~UserCenterViewController() {
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

void UserCenterViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    VazAvaVud::defaultObj().registDevice();
    // The observers are set up before initData() asks for the advertising, so that a notification
    // raised by that request finds them in place.
    m_observations.observe(AppNotification::userinfoUpdate, [this] { updatePersonView(); });
    m_observations.observe(AppNotification::userCenterAdUpdate, [this] { userCenterAdUpdate(); });
    initData();

    navBar().setHidden(true);
    view()->setBackgroundColor(UIColor::hexString("F1F5F6"));
    m_subView = View::make<View>(view()->bounds());
    m_subView->setBackgroundColor(UIColor::hexString("F1F5F6"));
    view()->addSubview(m_subView);
    // The first call of collectionView() builds the grid and the header; the parent needs a shared
    // pointer, which is why the reference is turned back into one.
    m_subView->addSubview(collectionView().shared_from_this());
    headerView().reloadData();
}

// Shows what is already known first, then asks for fresh user data, so the header does not wait
// for the network. A userinfoUpdate notification later redraws it through updatePersonView().
void UserCenterViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    headerView().reloadData();
    VazAvaVud::defaultObj().getUserInfo();
    // The phone item's caption depends on the user and may have changed while another screen was
    // open. The array has to be rebuilt before reloadData(), which makes the cells read it.
    initData();
    collectionView().reloadData();
}

// Requests the advertising data as well as rebuilding the items, so each call also starts that
// request.
void UserCenterViewController::initData() {
    VazAvaVud::defaultObj().getUserCenterAdInfo();
    auto user = VazAvaVud::defaultObj().userModel();
    // No user counts as no phone number, which gives the caption for binding one.
    const bool hasTel = user && !user->tel().isEmpty();
    m_dataArray = QJsonArray{
        item(QStringLiteral("播放历史"), QStringLiteral("ic_history_user")),
        item(QStringLiteral("我的缓存"), QStringLiteral("ic_download_user")),
        item(QStringLiteral("意见反馈"), QStringLiteral("ic_feedback_user")),
        item(QStringLiteral("个人信息"), QStringLiteral("ic_userinfo_user")),
        item(hasTel ? QStringLiteral("更换手机") : QStringLiteral("绑定手机"),
             QStringLiteral("ic_tel_user")),
        item(QStringLiteral("投屏贴士"), QStringLiteral("ic_lblinkscreen_user")),
        item(QStringLiteral("关于我们"), QStringLiteral("ic_about_user")),
        item(QString(), QString()),
        item(QString(), QString()),
    };
}

// Builds the grid on first use and returns the same one afterwards. The header is created in the
// same branch, so once this has returned m_headerView is set too; headerView() and
// applyHeaderHeight() rely on that.
CollectionView& UserCenterViewController::collectionView() {
    if (!m_collectionView) {
        const QRectF screen = Screen::mainBounds();
        const double w = screen.width();
        const double status = Screen::statusBarHeight();
        // No section header: the stretching layout lays the grid out as a plain flow layout.
        BrelCustomCollectionViewFlowLayout layout;
        // Three columns leave two 1-point gaps, through which the grid's background shows as thin
        // lines. On a screen 320 wide an item is 318 / 3 = 106 wide and 106 * 100 / 125 = 84.8
        // high.
        const double itemWidth = (w - 2) / 3;
        layout.itemSize = QSizeF(itemWidth, itemWidth * 100 / 125);
        layout.minimumLineSpacing = 1;
        layout.minimumInteritemSpacing = 1;
        layout.footerReferenceSize = QSizeF(w, 58);
        m_collectionView = View::make<CollectionView>(
            QRectF(0, status, w, screen.height() - tabBarHeight() - status), layout);
        m_collectionView->setBackgroundColor(UIColor::hexString("F1F5F6"));
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->setAlwaysBounceVertical(true);
        m_collectionView->registerClass<UserCenterItemCollectionViewCell>(kCellId);
        m_collectionView->registerSupplementaryClass<MyCollectionViewFooterView>(
            kElementKindSectionFooter, kFooterId);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
        // The header is a subview of the grid and scrolls with it. It lies at negative y, directly
        // above the first row, and the top inset of the same height makes room for it. The offset
        // of -top starts the grid with the header in full view, so inset, frame and offset must
        // use one value.
        const double top =
            VazAvaVud::defaultObj().hasUserCenterAd() ? kHeaderWithAd : kHeaderWithoutAd;
        m_collectionView->setContentInset(EdgeInsets{top, 0, 0, 0});
        m_headerView = View::make<UserCenterHeaderView>(QRectF(0, -top, w, top));
        m_headerView->setDelegate(this);
        m_collectionView->addSubview(m_headerView);
        m_collectionView->setContentOffset(QPointF(0, -top));
    }
    return *m_collectionView;
}

UserCenterHeaderView& UserCenterViewController::headerView() {
    // Called for its effect: it makes sure that the header exists before it is dereferenced.
    collectionView();
    return *m_headerView;
}

void UserCenterViewController::updatePersonView() {
    headerView().reloadData();
}

// Fits the header to the advertising being on or off by changing the inset and the header's frame
// together; if they differed, the header would overlap the first row or leave a gap above it.
void UserCenterViewController::applyHeaderHeight() {
    const double top = VazAvaVud::defaultObj().hasUserCenterAd() ? kHeaderWithAd : kHeaderWithoutAd;
    CollectionView& grid = collectionView();
    // Read before the new inset is set, because the resting test below needs the old top. The copy
    // keeps the other three sides as they were.
    const EdgeInsets old = grid.contentInset();
    EdgeInsets inset = old;
    inset.top = top;
    grid.setContentInset(inset);
    // A grid resting at its top keeps resting there with the new inset.
    if (grid.contentOffset().y() <= -old.top + 0.5 && grid.contentOffset().y() >= -kMaxPull)
        grid.setContentOffset(QPointF(grid.contentOffset().x(), -top));
    m_headerView->setFrame(QRectF(0, -top, Screen::mainBounds().width(), top));
    // Sets the strip's height and picture to match the new frame and asks for a layout.
    m_headerView->reloadData();
}

void UserCenterViewController::userCenterAdUpdate() {
    applyHeaderHeight();
}

// Limits how far the grid can be pulled down. The corrected offset equals -kMaxPull and so fails
// the strict comparison, which means that a scroll callback caused by the correction does not
// correct again.
void UserCenterViewController::scrollViewDidScroll(ScrollView& scrollView) {
    if (scrollView.contentOffset().y() < -kMaxPull)
        scrollView.setContentOffset(QPointF(scrollView.contentOffset().x(), -kMaxPull));
}

int UserCenterViewController::numberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
UserCenterViewController::cellForItemAtIndexPath(CollectionView& grid, IndexPath path) {
    // The unchecked cast is right as long as kCellId is registered for this cell class in
    // collectionView().
    auto cell = std::static_pointer_cast<UserCenterItemCollectionViewCell>(
        grid.dequeueReusableCell(kCellId, path));
    cell->setDataDic(m_dataArray.at(path.row).toObject());
    return cell;
}

std::shared_ptr<CollectionReusableView>
UserCenterViewController::viewForSupplementaryElementOfKind(CollectionView& grid,
                                                            const QString& kind, IndexPath path) {
    // The footer is the one kind registered here, so any other kind gets no view.
    if (kind != kElementKindSectionFooter)
        return nullptr;
    return grid.dequeueReusableSupplementaryView(kind, kFooterId, path);
}

void UserCenterViewController::didSelectItemAtIndexPath(CollectionView& grid, IndexPath path) {
    // Cleared at once, so that the item is not still selected when the user comes back from the
    // opened screen.
    grid.deselectItemAtIndexPath(path, false);
    if (path.row < 0 || path.row >= m_dataArray.size())
        return;
    selectItemWithTitle(
        m_dataArray.at(path.row).toObject().value(QStringLiteral("title")).toString());
}

// Accepts null, so callers can pass on what the factory returned without a test. Without a
// navigation controller nothing is shown.
void UserCenterViewController::push(const std::shared_ptr<QRXBaseViewController>& screen) {
    if (!screen)
        return;
    // Set before the push, so that the tab bar's state is known when the transition starts.
    screen->setHidesBottomBarWhenPushed(true);
    if (NavigationController* nav = navigationController())
        nav->pushViewController(screen, true);
}

// The captions are the keys here: a caption changed in initData() must be changed here too, or its
// item stops responding. The blank items have an empty title, which matches no branch, so tapping
// them does nothing.
void UserCenterViewController::selectItemWithTitle(const QString& title) {
    if (title == QStringLiteral("绑定手机") || title == QStringLiteral("更换手机")) {
        auto screen = ScreenFactory::make(QStringLiteral("BindChangeTelDViewController"));
        if (screen)
            screen->setQztitle(title);
        push(screen);
    } else if (title == QStringLiteral("个人信息")) {
        userCenterHeaderHeaderImageClick();
    } else if (title == QStringLiteral("播放历史")) {
        auto screen = ScreenFactory::make(QStringLiteral("MediaListViewController"));
        if (screen) {
            screen->setQztitle(QStringLiteral("播放历史"));
            screen->setRoutedValue(QStringLiteral("vcType"), 0);
        }
        push(screen);
    } else if (title == QStringLiteral("我的缓存")) {
        push(ScreenFactory::make(QStringLiteral("MyCacheMediaHomeViewController")));
    } else if (title == QStringLiteral("意见反馈")) {
        feedBackAction();
    } else if (title == QStringLiteral("关于我们")) {
        auto screen = ScreenFactory::make(QStringLiteral("AbountViewController"));
        if (screen)
            screen->setWhiteNav(true);
        push(screen);
    } else if (title == QStringLiteral("投屏贴士")) {
        auto screen = ScreenFactory::make(QStringLiteral("LinkHelperViewController"));
        if (screen)
            screen->setWhiteNav(true);
        push(screen);
    }
}

void UserCenterViewController::feedBackAction() {
    push(ScreenFactory::make(QStringLiteral("PlayFeedBackViewController")));
}

// Serves both the avatar in the header and the personal information item of the grid. Without a
// user the screen still opens, with an empty userId.
void UserCenterViewController::userCenterHeaderHeaderImageClick() {
    auto screen = ScreenFactory::make(QStringLiteral("UserInfoIndexViewController"));
    if (screen) {
        auto user = VazAvaVud::defaultObj().userModel();
        screen->setRoutedValue(QStringLiteral("userType"), QStringLiteral("1"));
        screen->setRoutedValue(QStringLiteral("userId"), user ? user->token_id() : QString());
    }
    push(screen);
}

void UserCenterViewController::userCenterHeaderSetBtnClick() {
    auto screen = ScreenFactory::make(QStringLiteral("SettingViewController"));
    if (screen)
        screen->setWhiteNav(true);
    push(screen);
}

void UserCenterViewController::userCenterHeaderSysMsgBtnClick() {
    push(ScreenFactory::make(QStringLiteral("SysMsgViewController")));
}

// Passes on the current user's token_id as userId, or an empty text without a user, and sets
// isSelf because the list opened here is the user's own.
void UserCenterViewController::userCenterHeaderLookBtnClick() {
    auto screen = ScreenFactory::make(QStringLiteral("UserLookViewController"));
    if (screen) {
        auto user = VazAvaVud::defaultObj().userModel();
        screen->setWhiteNav(true);
        screen->setRoutedValue(QStringLiteral("indexCate"), QStringLiteral("1"));
        screen->setRoutedValue(QStringLiteral("userId"), user ? user->token_id() : QString());
        screen->setRoutedValue(QStringLiteral("userType"), QStringLiteral("1"));
        screen->setRoutedValue(QStringLiteral("isSelf"), true);
    }
    push(screen);
}

void UserCenterViewController::userCenterHeadercolBtnClick() {
    auto screen = ScreenFactory::make(QStringLiteral("CollectListViewController"));
    if (screen)
        screen->setQztitle(QStringLiteral("我的收藏"));
    push(screen);
}

void UserCenterViewController::userCenterHeaderUploadkBtnClick() {
    auto screen = ScreenFactory::make(QStringLiteral("UserUploadViewController"));
    if (screen)
        screen->setWhiteNav(true);
    push(screen);
}

void UserCenterViewController::chnageHeaderImageAction() {
    const kit::PhotoAuthorization status = kit::PhotoLibrary::shared().authorizationStatus();
    if (status == kit::PhotoAuthorization::Restricted || status == kit::PhotoAuthorization::Denied)
        Tools::checkPHAuthorizationStatus();
    // The picker is created once and kept, with the settings that stay the same; the source type
    // is set again before each presentation.
    if (!m_imagePickVc) {
        m_imagePickVc = std::make_shared<ImagePickerController>();
        m_imagePickVc->setDelegate(this);
        m_imagePickVc->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
        m_imagePickVc->setAllowsEditing(true);
    }
    m_imagePickVc->setSourceType(ImagePickerSourceType::PhotoLibrary);
    presentViewController(m_imagePickVc, true);
}

void UserCenterViewController::didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                             const ImagePickerInfo& info) {
    if (info.mediaType == QLatin1String("public.image")) {
        // The edited picture wins if editing is on and produced one; otherwise the original is
        // taken.
        const QImage picked = picker.allowsEditing() && !info.editedImage.isNull()
                                  ? info.editedImage
                                  : info.originalImage;
        // The upload takes a file path, so the picture is scaled to 100 by 100 and saved first. An
        // empty path means that there is no file to send, and the upload is skipped.
        const QImage scaled = Tools::scaleToSize(picked, QSizeF(100, 100));
        const QString path = store::LocalDBManager::manager().saveChooseImage(scaled);
        if (!path.isEmpty())
            uploadHeaderPicture(path);
    }
    // Reached for every media type and whether or not an upload began, so the picker closes
    // without waiting for the network.
    picker.dismissViewControllerAnimated(true);
}

bool UserCenterViewController::imagePickerControllerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
    return true;
}

// Works in two requests: the first sends the file and yields its address, the second sets that
// address as the user's avatar. If the first fails, the second is not sent and no message appears.
void UserCenterViewController::uploadHeaderPicture(const QString& path) {
    // The replies may arrive after the controller is gone, and a weak pointer does not keep it
    // alive for them. It points to the base class, hence the cast before headerView() is called.
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().userUploadHeaderPicWithDataDic(
        QJsonObject{{"path", path}},
        [weak](const QJsonObject& reply) {
            if (!model::ReplyValue::isSuccess(reply))
                return;
            const QString url = model::ReplyValue::rawText(
                reply.value(QStringLiteral("data")).toObject(), QStringLiteral("url_pic"));
            // The user is fetched anew in each reply and not captured, since the object may have
            // been replaced or removed in the meantime. The header is not redrawn at this stage;
            // this method does so after the second reply succeeds.
            VazAvaVud::defaultObj().noteUserRecordEdited();
            if (auto user = VazAvaVud::defaultObj().userModel())
                user->setHead_portrait(url);
            QZRequestManager::manger().userUpdateHeaderPicWithPicUrl(
                url,
                [weak, url](const QJsonObject& updated) {
                    if (!model::ReplyValue::isSuccess(updated))
                        return;
                    // A profile reply that crossed the update may have replaced the user with
                    // the server's earlier picture; the confirmed one is the avatar now, and
                    // profile replies asked for before it are stale.
                    VazAvaVud::defaultObj().noteUserRecordEdited();
                    if (auto user = VazAvaVud::defaultObj().userModel())
                        user->setHead_portrait(url);
                    Tools::showToast(QStringLiteral("头像上传成功"));
                    // The user record and the toast above do not depend on the controller; the
                    // header is redrawn just if the controller still exists.
                    if (auto self = std::static_pointer_cast<UserCenterViewController>(weak.lock()))
                        self->headerView().reloadData();
                },
                [](const kit::HttpError&) {});
        },
        [](const kit::HttpError&) {});
}
