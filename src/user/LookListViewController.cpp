// A follows or fans list.
#include "user/LookListViewController.h"

#include "kit/core/DispatchQueue.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "user/LookListTableViewCell.h"
#include "user/UserInfoIndexViewController.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;

namespace {
// Fills one table with either a user's follows or a user's fans, chosen by m_indexCate. Loading
// starts when the screen appears without rows. A follows reply replaces m_dataArray, while a fans
// reply appends one page to it; both then go to the main queue to reload the table and to choose
// between the table and the empty picture. m_page and m_fansLoading steer the fans paging. The
// kind of list and the user should be set before the view loads, since the footer and the picture
// depend on the kind.
constexpr unsigned long kFansPageSize = 100;
}

LookListViewController::~LookListViewController() {
    // The table is shared with the view tree and may outlive this controller, so its pointers back
    // to it are cleared. The member is tested directly because tableView() would create a table
    // here.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

// Creates the table on first use, with this controller as data source and delegate; later calls
// return the same one.
TableView& LookListViewController::tableView() {
    if (!m_tableView) {
        const QRectF screen = Screen::mainBounds();
        m_tableView = View::make<TableView>(
            QRectF(0, 0, screen.width(), screen.height() - Screen::navigationBarHeight()));
        m_tableView->setRowHeight(65);
        m_tableView->setTableHeaderView(View::make<View>());
        m_tableView->setTableFooterView(View::make<View>());
        m_tableView->registerClass<LookListTableViewCell>(LookListTableViewCell::kReuseIdentifier);
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
    }
    return *m_tableView;
}

ImageView& LookListViewController::noDataImage() {
    if (!m_noDataImage) {
        const QRectF screen = Screen::mainBounds();
        const double h = screen.height() - Screen::navigationBarHeight();
        m_noDataImage = View::make<ImageView>();
        // The picture is chosen once, at creation, so a later setIndexCate does not change it.
        m_noDataImage->setImageNamed(isFans() ? QStringLiteral("pic_fans_none")
                                              : QStringLiteral("pic_follow_none"));
        m_noDataImage->setFrame(QRectF(0, 0, 103, 121));
        // Centred across the screen and 108 above the middle of the area below the navigation bar:
        // with a screen height of 800 and a bar of 88, h is 712 and the centre lies at 248.
        m_noDataImage->setCenter(QPointF(screen.width() / 2, h / 2 - 108));
        m_noDataImage->setHidden(true);
    }
    return *m_noDataImage;
}

void LookListViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    navBar().setHidden(true);
    view()->addSubview(tableView().sharedFromThis());
    setContentFrame(tableView().frame());
    view()->addSubview(noDataImage().sharedFromThis());
    // Follows come in one request, so m_footer stays null for them. The fans replies use m_footer
    // without a test, so getFansList must run only on a fans list whose view has loaded.
    if (isFans()) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_footer = LoadMoreFooter::attach(tableView(), [weak] {
            if (auto self = std::static_pointer_cast<LookListViewController>(weak.lock()))
                self->footerRefreshAction();
        });
        m_footer->setHidden(true);
    }
}

void LookListViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    // Coming back to a filled list keeps its rows and sends nothing; an empty one is requested
    // again on each appearance.
    if (!m_dataArray.empty())
        return;
    if (isFans())
        getFansList();
    else
        getFollowList();
}

void LookListViewController::getFollowList() {
    if (!m_muModel)
        return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getFollowListWithUserId(
        m_muModel->userId, m_muModel->userType,
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<LookListViewController>(weak.lock());
            // A refused reply leaves the rows and the views as they were.
            if (!self || !model::ReplyValue::isSuccess(reply))
                return;
            std::vector<FollowModelPtr> rows;
            const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
            for (const QJsonValue& item : data.value(QStringLiteral("list")).toArray())
                rows.push_back(FollowModel::initWithDic(item.toObject()));
            // The rows are collected aside and then moved in, so repeating the request replaces
            // the list instead of doubling it.
            self->m_dataArray = std::move(rows);
            kit::onMain([weak] {
                // The controller may be destroyed before the queued block runs, so the weak
                // pointer is locked a second time.
                auto screen = std::static_pointer_cast<LookListViewController>(weak.lock());
                if (!screen)
                    return;
                screen->tableView().reloadData();
                screen->showNoDataImage(screen->m_dataArray.empty());
            });
        },
        [weak](const kit::HttpError&) {
            if (auto self = std::static_pointer_cast<LookListViewController>(weak.lock()))
                self->showNoneNetViewWithError(QString());
        });
}

void LookListViewController::getFansList() {
    // One fans request at a time: m_page moves only when a reply arrives, so a second request
    // would fetch the same page and append its rows twice.
    if (!m_muModel || m_fansLoading)
        return;
    m_fansLoading = true;
    const unsigned long pageNo = m_page;
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getFansListWithUserId(
        m_muModel->userId, m_muModel->userType, QString::number(pageNo),
        QString::number(kFansPageSize),
        [weak, pageNo](const QJsonObject& reply) {
            if (auto self = std::static_pointer_cast<LookListViewController>(weak.lock()))
                self->onFansReply(reply, pageNo);
        },
        [weak](const kit::HttpError&) {
            auto self = std::static_pointer_cast<LookListViewController>(weak.lock());
            if (!self)
                return;
            // The flag is cleared on failure too, otherwise no further fans request could start.
            // m_page is unchanged, so a retry asks for the same page.
            self->m_fansLoading = false;
            self->m_footer->endRefreshing();
            self->showNoneNetViewWithError(QString());
        });
}

// Takes in one page of fans. For example, page 0 with 100 rows sets m_page to 1, page 1 with 40
// rows sets it to 2, and an empty page 2 leaves it at 2.
void LookListViewController::onFansReply(const QJsonObject& reply, unsigned long pageNo) {
    // Loading state and footer are reset before the success test, so a refused reply does not
    // block the next attempt.
    m_fansLoading = false;
    m_footer->endRefreshing();
    if (!model::ReplyValue::isSuccess(reply))
        return;
    const QJsonArray list =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
    for (const QJsonValue& item : list)
        m_dataArray.push_back(FollowModel::initWithDic(item.toObject()));
    // The next pull asks for the page after one that brought rows; a page that came back empty
    // is asked for again, so fans who arrive later are found where the list left off.
    const bool empty = list.isEmpty();
    if (!empty)
        m_page = pageNo + 1;
    std::weak_ptr<ViewController> weak = weak_from_this();
    kit::onMain([weak, empty] {
        auto self = std::static_pointer_cast<LookListViewController>(weak.lock());
        if (!self)
            return;
        self->tableView().reloadData();
        // Only a page without rows ends the list: fans who came after an empty page are
        // loaded page by page again.
        if (empty)
            self->m_footer->endRefreshingWithNoMoreData();
        else
            self->m_footer->resetNoMoreData();
        self->showNoDataImage(self->m_dataArray.empty());
        // With no rows at all the footer is hidden, as the empty picture takes the table's place.
        self->m_footer->setHidden(self->m_dataArray.empty());
        // The new rows are laid out before the footer is called, so that it works with the table's
        // updated geometry.
        self->tableView().layoutIfNeeded();
        self->m_footer->scrollViewDidScroll(self->tableView());
    });
}

void LookListViewController::footerRefreshAction() {
    getFansList();
}

void LookListViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    if (isFans())
        getFansList();
    else
        getFollowList();
}

// Picture and table exclude each other: showing one hides the other.
void LookListViewController::showNoDataImage(bool show) {
    noDataImage().setHidden(!show);
    tableView().setHidden(show);
}

int LookListViewController::numberOfRowsInSection(TableView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<TableViewCell> LookListViewController::cellForRowAtIndexPath(TableView& table,
                                                                             IndexPath ip) {
    // The cast relies on tableView() having registered LookListTableViewCell under this
    // identifier.
    auto cell = std::static_pointer_cast<LookListTableViewCell>(
        table.dequeueReusableCell(LookListTableViewCell::kReuseIdentifier, ip));
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setIsFansCell(isFans());
    // Without a user the list counts as someone else's, which hides the follow button.
    if (!isFans())
        cell->setIsOtherList(!(m_muModel && m_muModel->isSelf));
    if (ip.row >= 0 && ip.row < static_cast<int>(m_dataArray.size()))
        cell->setModel(m_dataArray[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void LookListViewController::didSelectRowAtIndexPath(TableView&, IndexPath ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(m_dataArray.size()))
        return;
    const FollowModel& row = *m_dataArray[static_cast<std::size_t>(ip.row)];
    auto user = std::make_shared<model::MediaUserModel>();
    // Only the id and the type are handed on; name and picture from the row are not.
    user->userId = row.userId;
    user->userType = row.userType;
    auto page = std::make_shared<UserInfoIndexViewController>();
    page->setMediaUserModel(user);
    page->setHidesBottomBarWhenPushed(true);
    // The pager hosts this list: its stack is the one to push on.
    for (ViewController* c = this; c; c = c->parentViewController())
        if (NavigationController* nav = c->navigationController()) {
            // The search goes from this controller up through its parents and stops at the first
            // stack. If none has one, the tap has no effect.
            nav->pushViewController(page, true);
            return;
        }
}
