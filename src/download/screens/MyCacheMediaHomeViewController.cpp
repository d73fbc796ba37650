// The downloads home screen: rows from the manager, the header advertising, edit mode and the
// deletion of whole titles or of the queue.
#include "download/screens/MyCacheMediaHomeViewController.h"

#include "app/VazAvaVud.h"
#include "download/CacheHomeModel.h"
#include "download/CacheModel.h"
#include "download/MediaCacheManager.h"
#include "download/screens/CacheBottomFileUseView.h"
#include "download/screens/CacheListParts.h"
#include "download/screens/MediaCacheViewController.h"
#include "download/screens/MyCacheMediaTableViewCell.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Screen.h"
#include "promo/ADManager.h"
#include "util/Tools.h"

#include <QJsonArray>

#include <algorithm>

using namespace kit::ui;

namespace {
// Lists the finished titles from the manager and, while its queue has tasks, one extra row on top
// that stands for the queue. The notification and viewWillAppear go through getCacheData, which
// queues reloadRows on the main thread to rebuild the rows and clear the selection. A tap opens a
// task list for the row, or selects it in edit mode. Deletion flattens the chosen rows into tasks
// and removes one per turn in deleteNext until finishDeletion reloads. A row's downStatus decides
// where its tasks come from, both for opening and for deleting.
const QString kCellId = QStringLiteral("MyCacheMediaTableViewCell");
const QString kQueueTitle = QStringLiteral("正在缓存");
} // namespace

MyCacheMediaHomeViewController::MyCacheMediaHomeViewController() = default;

MyCacheMediaHomeViewController::~MyCacheMediaHomeViewController() {
    CacheListParts::keepDisplayAwake(m_keepsAwake, false);
    // The table exists only if the view was loaded. It holds plain pointers to this screen, which
    // must be cleared before the screen is gone.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

// Returns nullptr outside the list. During a deletion rows leave m_dataArray before the table
// reloads, so the table may ask for an index past the end.
MyCacheMediaHomeViewController::Row MyCacheMediaHomeViewController::rowAt(int row) const {
    if (row < 0 || row >= int(m_dataArray.size()))
        return nullptr;
    return m_dataArray[row];
}

void MyCacheMediaHomeViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const QRectF screen = Screen::mainBounds();
    const double top = navBar().frame().bottom();
    const double inset = Screen::homeIndicatorHeight();
    // No thread hop is needed at this point, as getCacheData makes it.
    m_observations.observe(QStringLiteral("cacheModelisok"), [this] { getCacheData(); });
    view()->setBackgroundColor(Qt::white);

    m_tableView = View::make<TableView>(QRectF(
        0, top, screen.width(), screen.height() - top - CacheListParts::listBottomInset(false)));
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    m_tableView->setRowHeight(84.5);
    m_tableView->setSectionHeaderHeight(0);
    m_tableView->setSectionFooterHeight(0.01);
    m_tableView->setAllowsMultipleSelectionDuringEditing(true);
    m_tableView->registerClass<MyCacheMediaTableViewCell>(kCellId);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view()->addSubview(m_tableView);
    setContentFrame(m_tableView->frame());

    VazAvaVud::defaultObj().setMediaCacheEditing(false);
    setQztitle(QStringLiteral("我的缓存"));
    leftBtn().setHidden(false);
    rightBtn().setHidden(false);
    CacheListParts::styleEditButton(rightBtn());

    m_cacheBottomFileView = View::make<CacheBottomFileUseView>(
        QRectF(0, screen.height() - inset - CacheListParts::kFileBarHeight, screen.width(),
               CacheListParts::kFileBarHeight));
    // The order of adding sets the depth: the select bar is added after the storage bar and so
    // covers it in edit mode.
    view()->addSubview(m_cacheBottomFileView);
    m_selectView = View::make<SelectDeleView>(
        QRectF(0, screen.height() - inset - CacheListParts::kSelectBarHeight, screen.width(),
               CacheListParts::kSelectBarHeight));
    // The bar's delegate is made from shared_from_this, which works here because the screen is
    // already owned by a shared_ptr, unlike in its constructor.
    m_selectView->setDelegate(
        std::static_pointer_cast<MyCacheMediaHomeViewController>(shared_from_this()));
    view()->addSubview(m_selectView);
    m_selectView->setHidden(true);
    m_noHaveView = View::make<ImageView>(QRectF(0, 0, 134, 168));
    m_noHaveView->setImageNamed(QStringLiteral("pic_none_download"));
    m_noHaveView->setCenter(QPointF(screen.width() / 2, screen.height() / 2));
    m_noHaveView->setHidden(true);
    view()->addSubview(m_noHaveView);

    // Asking the store starts a fetch for a later visit when nothing valid is stored.
    if (!ADManager::manager().cacheIndexTopAdDic().isEmpty()) {
        m_adHeaderView = View::make<CacheHomeAdHeaderView>(QRectF(0, 0, screen.width(), 86));
        m_adHeaderView->setDelegate(
            std::static_pointer_cast<MyCacheMediaHomeViewController>(shared_from_this()));
        m_adHeaderView->setDataDic(ADManager::manager().cacheIndexTopAdDic());
        m_tableView->setTableHeaderView(m_adHeaderView);
    }
    VazAvaVud::defaultObj().getNowSecretRquest();
}

void MyCacheMediaHomeViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    CacheListParts::keepDisplayAwake(m_keepsAwake, true);
    getCacheData();
}

void MyCacheMediaHomeViewController::viewDidDisappear(bool animated) {
    QRXBaseViewController::viewDidDisappear(animated);
    CacheListParts::keepDisplayAwake(m_keepsAwake, false);
}

// The reload runs on a later turn and does nothing if the screen is gone by then. Calls are not
// merged: two notifications give two reloads.
void MyCacheMediaHomeViewController::getCacheData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    kit::onMain([weak] {
        if (auto self = weak.lock())
            static_cast<MyCacheMediaHomeViewController&>(*self).reloadRows();
    });
}

void MyCacheMediaHomeViewController::reloadRows() {
    // A reload queued before a deletion may run in the middle of it and is dropped here, since it
    // would bring back rows already taken out. finishDeletion reloads afterwards.
    if (!isViewLoaded() || m_deleting)
        return;
    // The queue row below is a new object at each reload, so a selection kept from before could
    // not be matched to it by pointer. The selection therefore starts empty each time.
    m_selectArray.clear();
    giveSelectionToBar();
    m_selectView->setSelectedAll(false);
    auto& manager = MediaCacheManager::manager();
    m_dataArray = manager.cacheArray();
    // The queue row goes to the front and is not part of the manager's array. With 3 titles and a
    // busy queue there are 4 rows, the queue at row 0; with an empty queue there are 3.
    if (!manager.taskListArray().empty()) {
        auto queue = std::make_shared<CacheHomeModel>();
        queue->title = kQueueTitle;
        // False marks this row as the queue for didSelectRowAtIndexPath and deleteNext, which then
        // use the manager's list instead of the row's own tasks.
        queue->downStatus = false;
        m_dataArray.insert(m_dataArray.begin(), queue);
    }
    rightBtn().setHidden(m_dataArray.empty());
    m_noHaveView->setHidden(!m_dataArray.empty());
    m_tableView->reloadData();
}

// The top of the list stays put and its bottom edge moves to clear whichever bar is showing, so
// the last row is not covered.
void MyCacheMediaHomeViewController::setSelectBarShown(bool shown) {
    m_selectView->setHidden(!shown);
    QRectF frame = m_tableView->frame();
    frame.setBottom(Screen::mainBounds().height() - CacheListParts::listBottomInset(shown));
    m_tableView->setFrame(frame);
}

// Sends titles, where the task list sends URLs. The bar keeps its own array, so this follows each
// change to m_selectArray.
void MyCacheMediaHomeViewController::giveSelectionToBar() {
    QJsonArray titles;
    for (const Row& row : m_selectArray)
        titles.append(row->title);
    m_selectView->setSelectdArray(titles);
}

void MyCacheMediaHomeViewController::rightBtnClick(Button& button) {
    if (m_dataArray.empty() || m_deleting)
        return;
    // Cleared on the way in and on the way out, so edit mode opens with nothing selected.
    m_selectArray.clear();
    button.setSelected(!button.isSelected());
    m_tableView->setEditing(!m_tableView->isEditing(), true);
    setSelectBarShown(m_tableView->isEditing());
    m_selectView->setSelectedAll(false);
    giveSelectionToBar();
}

void MyCacheMediaHomeViewController::initSelectViewClickSelectAll(bool selectAll, bool cancel) {
    if (m_deleting)
        return;
    if (selectAll) {
        // A second tap with everything selected clears the selection: 4 of 4 clears, 3 of 4
        // selects all. Without the empty check, a list of no rows would pass as fully selected.
        if (!m_selectArray.empty() && m_selectArray.size() == m_dataArray.size()) {
            for (const Row& row : m_selectArray) {
                // Rows were stored in the order of selection, so the index for the table is found
                // by pointer.
                auto it = std::find(m_dataArray.begin(), m_dataArray.end(), row);
                if (it != m_dataArray.end())
                    m_tableView->deselectRowAtIndexPath({0, int(it - m_dataArray.begin())}, true);
            }
            m_selectArray.clear();
            giveSelectionToBar();
            m_selectView->setSelectedAll(false);
            return;
        }
        m_selectArray.clear();
        for (int i = 0; i < int(m_dataArray.size()); ++i) {
            m_selectArray.push_back(m_dataArray[i]);
            giveSelectionToBar();
            m_tableView->selectRowAtIndexPath({0, i}, true, TableViewScrollPosition::None);
        }
        m_selectView->setSelectedAll(true);
        return;
    }
    // Confirmation is asked for any number of rows, since a single row can stand for many tasks.
    // If nothing is selected, the confirmed call returns without effect.
    if (cancel) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        Tools::tipMessage(
            QStringLiteral("删除后无法恢复"), QStringLiteral("确定删除已缓存视频？"),
            QStringLiteral("确定"), QStringLiteral("取消"),
            [weak] {
                if (auto self = weak.lock())
                    static_cast<MyCacheMediaHomeViewController&>(*self).deleMediaCache();
            },
            [] {});
    }
}

// The selection is tested when the answer arrives, because a reload while the question is open
// clears it; deletion then does not start.
void MyCacheMediaHomeViewController::deleMediaCache() {
    if (m_deleting || m_selectArray.empty())
        return;
    Tools::showHUD();
    m_deleting = true;
    // Task by task on the main queue, one per turn: the manager's lists belong to the main
    // thread, and the window keeps drawing meanwhile.
    deleteNext(std::make_shared<std::vector<Row>>(m_selectArray),
               std::make_shared<std::vector<std::shared_ptr<CacheModel>>>());
}

// Works as two nested loops spread over turns: tasks holds what is left of the current row, rows
// what is still to come. Rows with 3 tasks and 1 task take 7 turns: load, 3 deletions, load, 1
// deletion, finish.
void MyCacheMediaHomeViewController::deleteNext(
    std::shared_ptr<std::vector<Row>> rows,
    std::shared_ptr<std::vector<std::shared_ptr<CacheModel>>> tasks) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    kit::onMain([weak, rows, tasks] {
        auto self = std::static_pointer_cast<MyCacheMediaHomeViewController>(weak.lock());
        // Tasks come first, so one row is emptied before the next is loaded.
        if (!tasks->empty()) {
            const auto task = tasks->front();
            tasks->erase(tasks->begin());
            MediaCacheManager::manager().downloadCancelWithModel(task);
        } else if (!rows->empty()) {
            // The row is done once its tasks are: take the next row's tasks now.
            const Row row = rows->front();
            // The tasks are copied when the row's turn comes, not when the deletion was confirmed.
            // Cancelling may change the manager's queue, but not this copy; a task queued after
            // the copy is not in it.
            if (row->downStatus)
                *tasks = row->taskList();
            else
                *tasks = MediaCacheManager::manager().taskListArray();
            rows->erase(rows->begin());
            // The row leaves both lists as soon as its tasks are taken, but the table is not told
            // until finishDeletion reloads it.
            if (self) {
                std::erase(self->m_selectArray, row);
                std::erase(self->m_dataArray, row);
            }
        } else {
            if (self)
                self->finishDeletion();
            else
                ProgressHud::dismiss();
            return;
        }
        if (self)
            self->deleteNext(rows, tasks);
        else
            ProgressHud::dismiss();
    });
}

void MyCacheMediaHomeViewController::finishDeletion() {
    // Must come before reloadRows, which returns at once while m_deleting is set and would leave
    // the old rows on screen.
    m_deleting = false;
    ProgressHud::dismiss();
    reloadRows();
    rightBtn().setSelected(false);
    m_tableView->setEditing(false, true);
    // Hides the bar and gives the list back the height it lost in edit mode.
    setSelectBarShown(false);
}

// Taking the header off the table is what closes the gap above the first row; the rows themselves
// are unchanged.
void MyCacheMediaHomeViewController::cacheHomeAdHeaderCloseBtnClick() {
    if (!m_adHeaderView)
        return;
    m_adHeaderView->setFrame(QRectF(0, 0, 0, 0.01));
    m_tableView->setTableHeaderView(nullptr);
    m_tableView->reloadData();
}

int MyCacheMediaHomeViewController::numberOfRowsInSection(TableView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<TableViewCell>
MyCacheMediaHomeViewController::cellForRowAtIndexPath(TableView& table, IndexPath ip) {
    auto cell =
        std::static_pointer_cast<MyCacheMediaTableViewCell>(table.dequeueReusableCell(kCellId, ip));
    // Set on every use, because a reused cell still shows its former row.
    cell->setModel(rowAt(ip.row));
    return cell;
}

bool MyCacheMediaHomeViewController::canEditRowAtIndexPath(TableView& table, IndexPath) {
    // Deletion goes through edit mode only, never a swipe.
    return table.isEditing();
}

void MyCacheMediaHomeViewController::didSelectRowAtIndexPath(TableView& table, IndexPath ip) {
    const Row row = rowAt(ip.row);
    if (!row)
        return;
    if (table.isEditing()) {
        // Select all may have added the row already. With no duplicates, equal sizes mean that
        // every row is selected, as when the fourth of 4 rows is tapped.
        if (std::find(m_selectArray.begin(), m_selectArray.end(), row) == m_selectArray.end())
            m_selectArray.push_back(row);
        giveSelectionToBar();
        if (m_selectArray.size() == m_dataArray.size())
            m_selectView->setSelectedAll(true);
        return;
    }
    table.deselectRowAtIndexPath(ip, false);
    // The list and title are given before the push, so they are in place when the new screen loads
    // and first refreshes.
    auto list = std::make_shared<MediaCacheViewController>();
    list->setHidesBottomBarWhenPushed(true);
    // A title hands over its own tasks, which the new screen keeps. The queue hands over none:
    // that screen reads the manager's queue again at each refresh, so it follows tasks as they
    // come and go.
    if (row->downStatus) {
        list->setDataArray(row->taskList());
        list->setQztitle(row->title);
    } else {
        list->setFollowsRunningQueue(true);
        list->setQztitle(kQueueTitle);
    }
    if (NavigationController* nav = navigationController())
        nav->pushViewController(list, true);
}

void MyCacheMediaHomeViewController::didDeselectRowAtIndexPath(TableView& table, IndexPath ip) {
    if (!table.isEditing())
        return;
    // A row index outside the list gives nullptr, which matches no stored row, so the selection
    // stays as it was.
    std::erase(m_selectArray, rowAt(ip.row));
    giveSelectionToBar();
    m_selectView->setSelectedAll(false);
}
