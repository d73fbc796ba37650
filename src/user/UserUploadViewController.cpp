// My uploads.
#include "user/UserUploadViewController.h"

#include "app/VazAvaVud.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "user/UploadApplyUIview.h"
#include "util/SlideInCard.h"
#include "util/UIColor.h"

using namespace kit::ui;

// The grid holds plain pointers to this controller and is shared, so it may outlive it; both are
// cleared here. The member is tested directly because collectionView() would build a grid just to
// take it down.
UserUploadViewController::~UserUploadViewController() {
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

CollectionView& UserUploadViewController::collectionView() {
    if (!m_collectionView) {
        const QRectF screen = Screen::mainBounds();
        const double w = screen.width();
        const double bar = Screen::navigationBarHeight();
        // Three columns with two gaps of 3 between them. At a width of 375 an item is (375 - 6) /
        // 3 = 123 wide and 190 + 56 = 246 high: the 123:190 part scales with the width, the 56
        // does not.
        const double item = (w - 6) / 3;
        CollectionViewFlowLayout layout;
        layout.scrollDirection = ScrollDirection::Vertical;
        layout.itemSize = QSizeF(item, item / 123 * 190 + 56);
        layout.minimumLineSpacing = 3;
        layout.minimumInteritemSpacing = 3;
        m_collectionView =
            std::make_shared<CollectionView>(QRectF(0, bar, w, screen.height() - bar), layout);
        m_collectionView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_collectionView->setShowsVerticalScrollIndicator(false);
        m_collectionView->registerClass<HomeChildCollectionViewCell>(
            HomeChildCollectionViewCell::kReuseIdentifier);
        m_collectionView->setDataSource(this);
        m_collectionView->setDelegate(this);
        // The header lives in the scrolled content at y = -44, above the first row. The top inset
        // of 44 makes room for it, and the starting offset of -44 brings it into view; the three
        // values must change together with the header's height.
        EdgeInsets inset = m_collectionView->contentInset();
        inset.top = 44;
        m_collectionView->setContentInset(inset);
        m_collectionView->setContentOffset(QPointF(0, -44));
        m_collectionView->addSubview(headerView().sharedFromThis());
    }
    return *m_collectionView;
}

View& UserUploadViewController::headerView() {
    if (!m_headerView) {
        m_headerView = View::make<View>();
        m_headerView->setFrame(QRectF(0, -44, Screen::mainBounds().width(), 44));
        m_headerView->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        auto title = View::make<Label>();
        // Tall enough for the glyphs of a 14-point line, centred where the 14-point box was.
        title->setFrame(QRectF(12, 12, 60, 20));
        title->setText(QStringLiteral("上传视频"));
        title->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 14));
        title->setTextColor(UIColor::hexString(QStringLiteral("333333")));
        title->setTextAlignment(Qt::AlignLeft);
        m_headerView->addSubview(title);
    }
    return *m_headerView;
}

Button& UserUploadViewController::uploadBtn() {
    if (!m_uploadBtn) {
        const QRectF screen = Screen::mainBounds();
        m_uploadBtn = View::make<Button>();
        // Centred across the width. The bottom edge lies 14.5 below screen height minus bar
        // height: on a 375 by 812 screen with a bar of 88 the frame starts at (153.5, 670.5) and
        // ends at y = 738.5.
        m_uploadBtn->setFrame(QRectF((screen.width() - 68) / 2,
                                     screen.height() - Screen::navigationBarHeight() - 53.5, 68,
                                     68));
        m_uploadBtn->setImage(Resources::image(QStringLiteral("ic_fab_upload")));
        m_uploadBtn->addTarget(ControlEvent::TouchUpInside, [this](Control&) { uploadBtnClick(); });
    }
    return *m_uploadBtn;
}

Label& UserUploadViewController::noDataLabel() {
    if (!m_noDataLabel) {
        const QRectF screen = Screen::mainBounds();
        m_noDataLabel = View::make<Label>();
        m_noDataLabel->setFrame(QRectF(0, 0, 200, 20));
        m_noDataLabel->setCenter(QPointF(screen.width() / 2, screen.height() / 2 - 120));
        m_noDataLabel->setText(QStringLiteral("还没有上传过视频"));
        m_noDataLabel->setTextAlignment(Qt::AlignHCenter);
        m_noDataLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
        m_noDataLabel->setTextColor(UIColor::hexString(QStringLiteral("999999")));
        // Hidden until initUI has seen a successful reply that leaves the list empty, so it does
        // not flash up while the first page loads.
        m_noDataLabel->setHidden(true);
    }
    return *m_noDataLabel;
}

// The order matters: the label and the button are added after the grid to lie over it, and the
// footer must exist before the first request, because the reply handlers use m_footer without a
// check. The footer stays hidden until there are items.
void UserUploadViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setWhiteNav(true);
    setQztitle(QStringLiteral("我的上传"));
    m_page = 1;
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    view()->addSubview(collectionView().sharedFromThis());
    view()->addSubview(noDataLabel().sharedFromThis());
    view()->addSubview(uploadBtn().sharedFromThis());
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_footer = LoadMoreFooter::attach(collectionView(), [weak] {
        if (auto self = std::static_pointer_cast<UserUploadViewController>(weak.lock()))
            self->footerRefreshAction();
    });
    m_footer->setHidden(true);
    refreshMoreMediaData();
}

void UserUploadViewController::refreshMoreMediaData() {
    requestPage(m_page);
}

void UserUploadViewController::footerRefreshAction() {
    // The page number moves on only once the next page has arrived.
    requestPage(m_page + 1);
}

// The page number travels with the request, so the reply knows which page it brings. The handlers
// hold the controller weakly, and a reply after the page has closed is dropped. A failure leaves
// m_page alone: if page 3 fails after page 2, the next pull asks for 3 again.
void UserUploadViewController::requestPage(unsigned long pageNo) {
    auto user = model::UserModel::current();
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getMediaUserInfoMediasWithType(
        QStringLiteral("1"), user ? user->token_id() : QString(), QString::number(pageNo),
        QStringLiteral("30"),
        [weak, pageNo](const QJsonObject& reply) {
            if (auto self = std::static_pointer_cast<UserUploadViewController>(weak.lock()))
                self->onReply(reply, pageNo);
        },
        [weak](const kit::HttpError&) {
            if (auto self = std::static_pointer_cast<UserUploadViewController>(weak.lock()))
                self->m_footer->endRefreshing();
        });
}

// Only an empty page marks the end, not a short one: with 45 uploads the pages bring 30, 15 and 0
// items, and the third reply ends the paging. A refused reply changes neither the list nor the
// page number.
void UserUploadViewController::onReply(const QJsonObject& reply, unsigned long pageNo) {
    bool noMore = false;
    if (model::ReplyValue::isSuccess(reply)) {
        m_mediaUserModel =
            model::MediaUserModel::initVcWithDic(reply.value(QStringLiteral("data")).toObject());
        // A late reply for a lower page cannot move the number back.
        m_page = std::max(m_page, pageNo);
        initUI();
        if (m_mediaUserModel->uploadMedias.empty()) {
            m_footer->endRefreshingWithNoMoreData();
            noMore = true;
        }
    }
    // Skipped after an empty page, so that the plain end of refreshing does not follow the
    // no-more-data state just set.
    if (pageNo != 1 && !noMore)
        m_footer->endRefreshing();
}

// Adds the newest page to the grid's list; onReply must have stored the model first. Null entries
// are dropped here, which lets didSelectItemAtIndexPath dereference an entry without a test. The
// label depends on the whole list, so an empty later page does not bring it up.
void UserUploadViewController::initUI() {
    for (const model::MediaModelPtr& media : m_mediaUserModel->uploadMedias)
        if (media)
            m_dataArray.push_back(media);
    m_footer->setHidden(m_dataArray.empty());
    if (m_dataArray.empty()) {
        noDataLabel().setHidden(false);
        return;
    }
    noDataLabel().setHidden(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    kit::onMain([weak] {
        if (auto self = std::static_pointer_cast<UserUploadViewController>(weak.lock())) {
            self->collectionView().reloadData();
            // The layout is brought up to date before the footer looks at the grid, so it measures
            // the new content. The footer is called by hand because a reload need not cause a
            // scroll.
            self->collectionView().layoutIfNeeded();
            self->m_footer->scrollViewDidScroll(self->collectionView());
        }
    });
}

void UserUploadViewController::uploadBtnClick() {
    const QRectF screen = Screen::mainBounds();
    // Starts one screen height above and must be in the view tree before slideIn, which leaves an
    // overlay without a superview undarkened. The white lasts only for the slide; on landing
    // slideIn replaces it with black at 0.4.
    auto panel =
        View::make<UploadApplyUIview>(QRectF(0, -screen.height(), screen.width(), screen.height()));
    panel->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    view()->addSubview(panel);
    // Held weakly: the view tree owns the panel, and applyView() gives null once it is gone.
    m_applyView = panel;
    SlideInCard::slideIn(panel, 0.4);
}

int UserUploadViewController::numberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<CollectionViewCell>
UserUploadViewController::cellForItemAtIndexPath(CollectionView& grid, IndexPath ip) {
    auto cell = std::static_pointer_cast<HomeChildCollectionViewCell>(
        grid.dequeueReusableCell(HomeChildCollectionViewCell::kReuseIdentifier, ip));
    // A row that is no longer in the list still gets a cell, just without a new model, since the
    // grid needs one returned.
    if (ip.row >= 0 && ip.row < static_cast<int>(m_dataArray.size()))
        cell->setModel(m_dataArray[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void UserUploadViewController::didSelectItemAtIndexPath(CollectionView& grid, IndexPath ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(m_dataArray.size()))
        return;
    // Deselected at once, so the same poster opens the title again after the play screen.
    grid.deselectItemAtIndexPath(ip, false);
    VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaModel(
        *m_dataArray[static_cast<std::size_t>(ip.row)], this);
}
