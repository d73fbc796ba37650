// The system messages list.
#include "user/SysMsgViewController.h"

#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "user/SysMsgModel.h"
#include "user/SysMsgTableViewCell.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;

namespace {
// Shows the system messages in one table, filled by a request sent when the view loads. The
// reply's items become records in m_dataArray, and reloadData then has the table ask this class
// for the row count, heights and cells, which are all read from that array. A failed request or an
// unsuccessful reply leaves the array and table as they were.
const QString kCellId = QStringLiteral("SysMsgTableViewCell");
}

SysMsgViewController::~SysMsgViewController() {
    // The table is shared and may outlive this object, so its pointers back are cleared. The
    // member is tested directly because tableView() would build a table just to tear it down.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

TableView& SysMsgViewController::tableView() {
    if (!m_tableView) {
        const QRectF screen = Screen::mainBounds();
        const double bar = Screen::navigationBarHeight();
        m_tableView = View::make<TableView>(QRectF(0, bar, screen.width(), screen.height() - bar));
        m_tableView->setBackgroundColor(UIColor::hexString("f2f2f2"));
        m_tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
        m_tableView->registerClass<SysMsgTableViewCell>(kCellId);
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
    }
    return *m_tableView;
}

void SysMsgViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("系统消息"));
    view()->addSubview(tableView().shared_from_this());
    initData();
}

void SysMsgViewController::initData() {
    // A weak reference lets the screen close while the request is pending; a late reply then finds
    // nothing to lock and is dropped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getSysMsgSuccess(
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<SysMsgViewController>(weak.lock());
            if (!self || !model::ReplyValue::isSuccess(reply))
                return;
            // Rows keep the reply's order. A missing or non-array "data" reads as an empty array,
            // so nothing is added.
            for (const QJsonValue& item : reply.value(QStringLiteral("data")).toArray())
                self->m_dataArray.push_back(SysMsgModel::initWithDic(item.toObject()));
            self->tableView().reloadData();
        },
        [](const kit::HttpError&) {});
}

int SysMsgViewController::numberOfRowsInSection(TableView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<TableViewCell> SysMsgViewController::cellForRowAtIndexPath(TableView& table,
                                                                           IndexPath path) {
    const auto* item = listItem(m_dataArray, path.row);
    if (!item)
        return nullptr;
    auto cell =
        std::static_pointer_cast<SysMsgTableViewCell>(table.dequeueReusableCell(kCellId, path));
    cell->setModel(*item);
    return cell;
}

std::optional<double> SysMsgViewController::heightForRowAtIndexPath(TableView& table,
                                                                    IndexPath path) {
    const auto* item = listItem(m_dataArray, path.row);
    // Covers both a row without an entry and an entry holding a null pointer, before the double
    // dereference below.
    if (!item || !*item)
        return 0.0;
    return SysMsgTableViewCell::heightFor(**item, table.bounds().width());
}
