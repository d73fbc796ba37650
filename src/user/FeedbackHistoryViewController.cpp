// The feedback history.
#include "user/FeedbackHistoryViewController.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "user/FeedBackHistoryListTableViewCell.h"
#include "user/FeedHistoryListModel.h"
#include "util/ListItem.h"
#include "util/UIColor.h"

#include <QJsonArray>

using namespace kit::ui;

namespace {
// Loads the feedback history and shows it as a table, or a picture when there are no records.
// viewDidLoad adds both views and starts the request; the reply handler replaces m_dataArray,
// reloads the table and chooses which view is visible. Row count, cells and heights all come from
// m_dataArray, so it must be replaced before the reload.
const QString kCellId = QStringLiteral("FeedBackHistoryListTableViewCell");
}

// The table may outlive this controller if something else still holds it, so its pointers back are
// cleared. The member is tested directly because tableView() would create a table here.
FeedbackHistoryViewController::~FeedbackHistoryViewController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

TableView& FeedbackHistoryViewController::tableView() {
    if (!m_tableView) {
        const QRectF screen = Screen::mainBounds();
        const double n = Screen::navigationBarHeight();
        m_tableView = View::make<TableView>(QRectF(0, n, screen.width(), screen.height() - n));
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
        m_tableView->setBackgroundColor(UIColor::hexString("f2f2f2"));
        m_tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
        m_tableView->setTableFooterView(View::make<View>());
        // Has to precede the first dequeue; cellForRowAtIndexPath casts to this class without a
        // check.
        m_tableView->registerClass<FeedBackHistoryListTableViewCell>(kCellId);
    }
    return *m_tableView;
}

ImageView& FeedbackHistoryViewController::tipImageView() {
    if (!m_tipImageView) {
        const QRectF screen = Screen::mainBounds();
        const double n = Screen::navigationBarHeight();
        m_tipImageView = View::make<ImageView>(
            QRectF((screen.width() - 89) / 2, (screen.height() - 166) / 2 - n, 89, 166));
        // Hidden until a reply proves the list empty, so it does not show while loading.
        m_tipImageView->setHidden(true);
        m_tipImageView->setContentMode(ContentMode::ScaleAspectFill);
        m_tipImageView->setImageNamed(QStringLiteral("pic_feedbacklist_none"));
    }
    return *m_tipImageView;
}

void FeedbackHistoryViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    setQztitle(QStringLiteral("历史反馈"));
    view()->setBackgroundColor(UIColor::hexString("ffffff"));
    view()->addSubview(tableView().shared_from_this());
    view()->addSubview(tipImageView().shared_from_this());
    initData();
}

// The weak pointer lets a reply that arrives after the controller is gone be dropped. An
// unsuccessful reply or an HTTP error leaves the list and both views as they are.
void FeedbackHistoryViewController::initData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    QZRequestManager::manger().getFeedBackListSuccess(
        [weak](const QJsonObject& reply) {
            auto self = std::static_pointer_cast<FeedbackHistoryViewController>(weak.lock());
            if (!self || !model::ReplyValue::isSuccess(reply))
                return;
            std::vector<std::shared_ptr<FeedHistoryListModel>> records;
            // A missing "data", or one that is not an array, reads as an empty array and so leads
            // to the picture.
            for (const QJsonValue& v : reply.value(QStringLiteral("data")).toArray())
                records.push_back(FeedHistoryListModel::initWithDic(v.toObject()));
            self->m_dataArray = std::move(records);
            self->tableView().reloadData();
            // Tests the member, since records has been moved from.
            self->showNoneDataView(self->m_dataArray.empty());
        },
        [](const kit::HttpError&) {});
}

// Sets both views together, so exactly one of them is visible afterwards.
void FeedbackHistoryViewController::showNoneDataView(bool show) {
    tipImageView().setHidden(!show);
    tableView().setHidden(show);
}

int FeedbackHistoryViewController::numberOfRowsInSection(TableView&, int) {
    return static_cast<int>(m_dataArray.size());
}

std::shared_ptr<TableViewCell>
FeedbackHistoryViewController::cellForRowAtIndexPath(TableView& table, IndexPath path) {
    const auto* item = listItem(m_dataArray, path.row);
    if (!item)
        return nullptr;
    auto cell = std::static_pointer_cast<FeedBackHistoryListTableViewCell>(
        table.dequeueReusableCell(kCellId, path));
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setModel(*item);
    return cell;
}

std::optional<double> FeedbackHistoryViewController::heightForRowAtIndexPath(TableView&,
                                                                             IndexPath path) {
    // heightFor takes a reference, so a missing row or a null entry gets height 0 before anything
    // is dereferenced.
    const auto* item = listItem(m_dataArray, path.row);
    if (!item || !*item)
        return 0.0;
    return FeedBackHistoryListTableViewCell::heightFor(**item, Screen::mainBounds().width());
}
