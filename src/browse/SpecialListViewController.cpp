// A topics page: request, rows, retry and the way into a topic.
#include "browse/SpecialListViewController.h"

#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "browse/HomeGeometry.h"
#include "browse/SpecialTableViewCell.h"
#include "kit/core/DispatchQueue.h"
#include "kit/net/HttpError.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/RefreshHeader.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;
using namespace HomeGeometry;

// Shows the topic groups of one order, one row per group, and opens a group's detail on a tap. An
// appearance without rows starts the refresh header, whose callback leads through
// headerRefreshAction to the request; onReply or onFailure then ends the refresh. m_dataArray
// feeds the table and also tells viewWillAppear whether to load, so the order must be set before
// the page first appears. The destructor clears the table's plain pointers to this controller
// because the table is shared and may outlive it.
SpecialListViewController::~SpecialListViewController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

TableView& SpecialListViewController::tableView() {
    if (!m_tableView) {
        m_tableView = std::make_shared<TableView>(
            QRectF(0, 0, screenWidth(), screenHeight() - tabBarHeight() - topBarHeight()));
        // Has to agree with SpecialTableViewCell::layoutSubviews, which uses the same 333/750
        // picture height plus 88 for the texts and gaps. At width 375 that is 166.5 + 100 = 266.5,
        // leaving 12 free at the bottom.
        m_tableView->setRowHeight(screenWidth() / 750 * 333 + 100);
        m_tableView->setBackgroundColor(Qt::transparent);
        m_tableView->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
        m_tableView->setSeparatorColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_tableView->registerClass<SpecialTableViewCell>(SpecialTableViewCell::kReuseIdentifier);
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
    }
    return *m_tableView;
}

void SpecialListViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const double w = screenWidth();
    view()->setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
    navBar().setHidden(true);
    view()->addSubview(tableView().sharedFromThis());
    setContentFrame(QRectF(0, 0, w, screenHeight() - tabBarHeight()));

    // The footer picture is centred by its fixed width of 247: at width 375 it starts at x 64.
    auto footer = std::make_shared<View>(QRectF(0, 0, w, 48));
    footer->setBackgroundColor(Qt::transparent);
    auto bottom = std::make_shared<ImageView>(QRectF((w - 247) / 2, 15, 247, 13));
    bottom->setImageNamed(QStringLiteral("pic_bottom"));
    footer->addSubview(bottom);
    tableView().setTableFooterView(footer);

    std::weak_ptr<ViewController> weak = weak_from_this();
    // The controller owns the refresh header that keeps this callback, so the callback holds a
    // weak pointer; a shared one would keep both alive in a cycle.
    m_refresh = RefreshHeader::attach(tableView(), [weak, this] {
        if (weak.lock())
            headerRefreshAction();
    });
}

// Loads only when there are no rows, so coming back to a filled page sends no request. m_refresh
// is created in viewDidLoad, which must have run by now.
void SpecialListViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    if (m_dataArray.empty())
        m_refresh->beginRefreshing();
}

// Ends the refresh display but does not cancel the request: a reply that arrives later still fills
// the rows.
void SpecialListViewController::viewWillDisappear(bool animated) {
    QRXBaseViewController::viewWillDisappear(animated);
    if (m_refresh)
        m_refresh->endRefreshing();
}

void SpecialListViewController::headerRefreshAction() {
    getMediaDataWithOrder(m_order);
}

// The order given applies to this request alone; m_order is not changed, so the next pull or retry
// uses the page's own order again.
void SpecialListViewController::getMediaDataWithOrder(const QString& order) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getIndexListPid(
        kTopicsPid, order,
        [weak, this](const QJsonObject& reply) {
            if (weak.lock())
                onReply(reply);
        },
        [weak, this](const kit::HttpError& error) {
            if (weak.lock())
                onFailure(error);
        });
}

// Rows are replaced only by a successful reply with a non-empty list. In every other case they
// stay as they are, and the refresh display ends on each path.
void SpecialListViewController::onReply(const QJsonObject& reply) {
    if (model::ReplyValue::isSuccess(reply)) {
        hiddenNoneNetView();
        const QJsonArray vod =
            reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("vod")).toArray();
        // An empty list keeps the rows shown.
        if (!vod.isEmpty()) {
            // The groups are gathered in a local list and moved over in one step, so m_dataArray
            // never holds a half-read reply.
            std::vector<SpecialGroup> groups;
            for (const QJsonValue& v : vod) {
                const QJsonObject entry = v.toObject();
                SpecialGroup group;
                group.dic = entry;
                group.dic.remove(QStringLiteral("list"));
                // The title is overwritten with the entry's "type": type "A" gives title() "A".
                // Without a "type", the undefined value removes "title", and title() is empty.
                group.dic.insert(QStringLiteral("title"), entry.value(QStringLiteral("type")));
                for (const QJsonValue& t : entry.value(QStringLiteral("list")).toArray())
                    group.list.push_back(model::SpecialModel::initModelWithDic(t.toObject()));
                groups.push_back(std::move(group));
            }
            m_dataArray = std::move(groups);
            std::weak_ptr<ViewController> weak = weak_from_this();
            kit::onMain([weak, this] {
                if (weak.lock())
                    tableView().reloadData();
            });
        }
    }
    m_refresh->endRefreshing();
}

// Leaves the rows in place, so the next appearance loads by itself only if the page was still
// empty.
void SpecialListViewController::onFailure(const kit::HttpError& error) {
    m_refresh->endRefreshing();
    showNoneNetViewWithError(error.localizedDescription);
}

void SpecialListViewController::refreshBtnClick() {
    QRXBaseViewController::refreshBtnClick();
    if (VazAvaVud::defaultObj().netType() != 0)
        getMediaDataWithOrder(m_order);
}

int SpecialListViewController::numberOfRowsInSection(TableView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<TableViewCell> SpecialListViewController::cellForRowAtIndexPath(TableView& table,
                                                                                IndexPath ip) {
    const SpecialGroup* group = listItem(m_dataArray, ip.row);
    if (!group)
        return nullptr;
    auto row = std::static_pointer_cast<SpecialTableViewCell>(
        table.dequeueReusableCell(SpecialTableViewCell::kReuseIdentifier, ip));
    // A row shows only its group's first topic. A group without topics still has its row, filled
    // with a null model so that nothing of the reused cell's former content remains.
    row->setModel(group->list.empty() ? nullptr : group->list.front());
    return row;
}

void SpecialListViewController::didSelectRowAtIndexPath(TableView&, IndexPath ip) {
    if (ip.row < 0 || ip.row >= int(m_dataArray.size()))
        return;
    const SpecialGroup& group = m_dataArray.at(std::size_t(ip.row));
    auto detail = ScreenFactory::make(QStringLiteral("SpecialDetailViewController"));
    // Both the screen and a navigation controller are needed; without either the tap does nothing.
    NavigationController* nav = navigationController();
    if (!detail || !nav)
        return;
    namespace RV = model::ReplyValue;
    detail->setQztitle(group.title());
    // Title and dataDic are handed over before the push because the detail screen reads them for
    // its request when its view loads. The values describe the group, not the topic shown in the
    // row, and "type" is the group's title, which came from the entry's "type".
    detail->setRoutedValue(
        QStringLiteral("dataDic"),
        QJsonObject{{QStringLiteral("type"), group.title()},
                    {QStringLiteral("pid"), RV::text(group.dic, QStringLiteral("pid"))},
                    {QStringLiteral("tag"), RV::text(group.dic, QStringLiteral("tag"))}});
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, true);
}
