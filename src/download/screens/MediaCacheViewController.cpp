// The download list screen: refresh, selection, edit mode and deletions.
#include "download/screens/MediaCacheViewController.h"

#include "app/VazAvaVud.h"
#include "download/CacheModel.h"
#include "download/MediaCacheManager.h"
#include "download/screens/CacheBottomFileUseView.h"
#include "download/screens/CacheListParts.h"
#include "download/screens/MediaCacheTableViewCell.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Screen.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QJsonArray>

#include <algorithm>

using namespace kit::ui;

namespace {
// Draws a table of tasks from a snapshot, m_dataArray, that a refresh takes from the manager's
// queue or trims from the list handed in. viewDidLoad builds the views; after that viewWillAppear
// and the cacheModelisok notification lead to refresh. Taps in edit mode collect tasks in
// m_selectArray, which is matched to rows by pointer and passed to the select bar as URLs.
// Deleting a selection runs from deleMediaCache through repeated deleteNext turns to
// finishDeletion. m_deleting stays true for that whole span, and refresh, the edit button, the
// select bar and swipe deletion return early while it is set.
const QString kCellId = QStringLiteral("MediaCacheTableViewCell");
} // namespace

MediaCacheViewController::MediaCacheViewController() = default;

MediaCacheViewController::~MediaCacheViewController() {
    // Gives up the wake request here too, for a screen that goes away without viewDidDisappear
    // having run.
    CacheListParts::keepDisplayAwake(m_keepsAwake, false);
    // The table is null if the view was never loaded. Otherwise the visible rows must stop
    // observing by hand, because once the delegate is cleared didEndDisplayingCell can no longer
    // do it for them.
    if (m_tableView) {
        for (auto& cell : m_tableView->visibleCells())
            if (auto* row = dynamic_cast<MediaCacheTableViewCell*>(cell.get()))
                row->stopObserving();
        // The table was given a plain pointer to this screen, so both links are cut in case
        // something else still holds the table.
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

// Does not touch the table: the new list shows at the next refresh. The home screen calls this
// before pushing, so viewWillAppear draws it. On a screen that follows the queue, that refresh
// replaces the list.
void MediaCacheViewController::setDataArray(std::vector<Task> tasks) {
    m_dataArray = std::move(tasks);
}

// Rows outside the list give nullptr. deleteNext shrinks m_dataArray without reloading the table,
// so the table can still ask for an old row: with 5 rows drawn and 3 tasks left, rows 3 and 4 come
// back empty.
MediaCacheViewController::Task MediaCacheViewController::taskAt(int row) const {
    if (row < 0 || row >= int(m_dataArray.size()))
        return nullptr;
    return m_dataArray[row];
}

void MediaCacheViewController::viewDidLoad() {
    QRXBaseViewController::viewDidLoad();
    const QRectF screen = Screen::mainBounds();
    const double top = navBar().frame().bottom();
    view()->setBackgroundColor(Qt::white);

    m_tableView = View::make<TableView>(QRectF(
        0, top, screen.width(), screen.height() - top - CacheListParts::listBottomInset(false)));
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    m_tableView->setRowHeight(80);
    m_tableView->setSectionHeaderHeight(0.01);
    m_tableView->setSectionFooterHeight(0.01);
    m_tableView->setAllowsMultipleSelectionDuringEditing(true);
    m_tableView->registerClass<MediaCacheTableViewCell>(kCellId);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view()->addSubview(m_tableView);
    setContentFrame(m_tableView->frame());

    VazAvaVud::defaultObj().setMediaCacheEditing(false);
    // The home screen sets the title before it pushes this screen, so the stored title is applied
    // again once the view is loaded.
    setQztitle(qztitle());
    // A long title stops short of the edit button, in either orientation.
    setTitleSideSpace(140);
    leftBtn().setHidden(false);
    rightBtn().setHidden(false);
    CacheListParts::styleEditButton(rightBtn());

    // The list may be touched on the main thread only, so the notification just queues a refresh
    // there. The weak pointer lets the screen go away while that turn is waiting.
    m_observations.observe(QStringLiteral("cacheModelisok"), [this] {
        std::weak_ptr<ViewController> weak = weak_from_this();
        kit::onMain([weak] {
            if (auto self = weak.lock())
                static_cast<MediaCacheViewController&>(*self).refresh();
        });
    });

    const double inset = Screen::homeIndicatorHeight();
    m_noHaveView = View::make<ImageView>(QRectF(0, 0, 134, 168));
    m_noHaveView->setImageNamed(QStringLiteral("pic_none_download"));
    m_noHaveView->setCenter(QPointF(screen.width() / 2, screen.height() / 2));
    m_noHaveView->setHidden(true);
    view()->addSubview(m_noHaveView);

    // The bars come one turn later, as the screen's layout settles first.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Until this turn runs m_cacheBottomFileView is null, which is why its accessor returns a
    // pointer. m_selectView is created below, before the turn runs, so it can serve as the
    // reference for the insertion.
    kit::onMain([weak, screen, inset] {
        auto self = std::static_pointer_cast<MediaCacheViewController>(weak.lock());
        if (!self)
            return;
        self->m_cacheBottomFileView = View::make<CacheBottomFileUseView>(
            QRectF(0, screen.height() - inset - CacheListParts::kFileBarHeight, screen.width(),
                   CacheListParts::kFileBarHeight));
        // Behind the select bar, which shows in front of it in edit mode.
        self->view()->insertSubviewBelow(self->m_cacheBottomFileView, self->m_selectView.get());
    });
    m_selectView = View::make<SelectDeleView>(
        QRectF(0, screen.height() - inset - CacheListParts::kSelectBarHeight, screen.width(),
               CacheListParts::kSelectBarHeight));
    // shared_from_this needs the screen to be owned by a shared_ptr already, so this belongs in
    // viewDidLoad and would fail in the constructor.
    m_selectView->setDelegate(
        std::static_pointer_cast<MediaCacheViewController>(shared_from_this()));
    view()->addSubview(m_selectView);
    setSelectBarShown(false);
}

void MediaCacheViewController::viewWillAppear(bool animated) {
    QRXBaseViewController::viewWillAppear(animated);
    CacheListParts::keepDisplayAwake(m_keepsAwake, true);
    refresh();
}

void MediaCacheViewController::viewDidDisappear(bool animated) {
    QRXBaseViewController::viewDidDisappear(animated);
    CacheListParts::keepDisplayAwake(m_keepsAwake, false);
}

// Does nothing before viewDidLoad, when the views are still null, or during a deletion, whose list
// is being taken apart; finishDeletion reads the list again itself.
void MediaCacheViewController::refresh() {
    if (!isViewLoaded() || m_deleting)
        return;
    // The running queue is the manager's list: read it again, and keep the snapshot the table
    // draws from until the next refresh.
    reloadData();
    const bool empty = m_dataArray.empty();
    m_noHaveView->setHidden(!empty);
    m_tableView->setHidden(empty);
    rightBtn().setHidden(empty);
    m_tableView->reloadData();
    // A reload clears the table's selection: show the screen's own again.
    if (m_tableView->isEditing()) {
        // Rows may have moved since they were selected, so each task is looked up by pointer in
        // the new list. A task that was at row 4 and is now at row 2 is selected at row 2.
        for (const Task& task : m_selectArray) {
            auto it = std::find(m_dataArray.begin(), m_dataArray.end(), task);
            if (it != m_dataArray.end())
                m_tableView->selectRowAtIndexPath({0, int(it - m_dataArray.begin())}, false);
        }
        // Tasks that have left the list also leave the selection; otherwise the bar would count
        // them and a deletion would still include them.
        std::erase_if(m_selectArray, [this](const Task& task) {
            return std::find(m_dataArray.begin(), m_dataArray.end(), task) == m_dataArray.end();
        });
        giveSelectionToBar();
    }
}

// Changes the snapshot only; callers reload the table afterwards. The queue is copied, so later
// changes in the manager do not alter the row count behind the table's back.
void MediaCacheViewController::reloadData() {
    const MediaCacheManager& manager = MediaCacheManager::manager();
    if (m_followsQueue) {
        m_dataArray = manager.taskListArray();
        return;
    }
    // A title's screen keeps its own tasks, less those deleted since: a deletion, here or on
    // another screen, leaves no listing whose row is gone.
    std::erase_if(m_dataArray, [](const Task& task) { return task->isDeleted(); });
}

// Moves the bottom edge of the list only, since QRectF::setBottom keeps the top and changes the
// height. On a screen 800 high with an inset of 60, the list ends at 740.
void MediaCacheViewController::setSelectBarShown(bool shown) {
    m_selectView->setHidden(!shown);
    const QRectF screen = Screen::mainBounds();
    QRectF frame = m_tableView->frame();
    frame.setBottom(screen.height() - CacheListParts::listBottomInset(shown));
    m_tableView->setFrame(frame);
}

// Call this after every change to m_selectArray, as the bar holds its own array of URLs, in the
// order of selection. An empty selection sends an empty array.
void MediaCacheViewController::giveSelectionToBar() {
    QJsonArray urls;
    for (const Task& task : m_selectArray)
        urls.append(task->downUrl());
    m_selectView->setSelectdArray(urls);
}

// Used after deletions, when the list can only have become shorter: it hides the edit button but
// does not bring it back, which is left to refresh.
void MediaCacheViewController::showEmptyState() {
    const bool empty = m_dataArray.empty();
    m_noHaveView->setHidden(!empty);
    m_tableView->setHidden(empty);
    if (empty)
        rightBtn().setHidden(true);
}

void MediaCacheViewController::rightBtnClick(Button& button) {
    if (m_dataArray.empty() || m_deleting)
        return;
    auto& app = VazAvaVud::defaultObj();
    // A row swiped open is closed before edit mode starts, so the table does not hold a single-row
    // delete prompt and the selection marks together.
    if (!button.isSelected() && m_tableView->swipedRow().isValid()) {
        m_tableView->hideDeleteConfirmation();
        app.setMediaCacheEditing(false);
    }
    button.setSelected(!button.isSelected());
    app.setMediaCacheEditing(button.isSelected());
    m_tableView->setEditing(button.isSelected(), true);
    setSelectBarShown(button.isSelected());
    // Entering and leaving edit mode both start from an empty selection, so nothing picked earlier
    // can be deleted later unnoticed.
    m_selectArray.clear();
    giveSelectionToBar();
    m_selectView->setSelectedAll(false);
}

// The two flags stand for the bar's two buttons: selectAll toggles the whole selection, and cancel
// asks for the selected tasks to be deleted.
void MediaCacheViewController::initSelectViewClickSelectAll(bool selectAll, bool cancel) {
    if (m_deleting)
        return;
    if (selectAll) {
        // With 3 of 3 tasks selected the tap clears the selection; with 2 of 3 it selects the
        // rest. The empty check matters because 0 of 0 would otherwise count as fully selected.
        if (!m_selectArray.empty() && m_selectArray.size() == m_dataArray.size()) {
            for (const Task& task : m_selectArray) {
                // m_selectArray is in the order of tapping, not of rows, so the row has to be
                // looked up for each task.
                auto it = std::find(m_dataArray.begin(), m_dataArray.end(), task);
                if (it != m_dataArray.end())
                    m_tableView->deselectRowAtIndexPath({0, int(it - m_dataArray.begin())}, true);
            }
            m_selectArray.clear();
            giveSelectionToBar();
            m_selectView->setSelectedAll(false);
            return;
        }
        m_selectArray.clear();
        for (int row = 0; row < int(m_dataArray.size()); ++row) {
            m_selectArray.push_back(m_dataArray[row]);
            giveSelectionToBar();
            m_tableView->selectRowAtIndexPath({0, row}, true, TableViewScrollPosition::None);
        }
        m_selectView->setSelectedAll(true);
        return;
    }
    if (cancel) {
        // One selected task is deleted without asking, two or more need confirmation. With none
        // selected, deleMediaCache returns at once.
        if (m_selectArray.size() < 2) {
            deleMediaCache();
            return;
        }
        std::weak_ptr<ViewController> weak = weak_from_this();
        Tools::tipMessage(
            QStringLiteral("删除后无法恢复"), QStringLiteral("确定删除已缓存视频？"),
            QStringLiteral("确定"), QStringLiteral("取消"),
            [weak] {
                if (auto self = weak.lock())
                    static_cast<MediaCacheViewController&>(*self).deleMediaCache();
            },
            [] {});
    }
}

void MediaCacheViewController::deleMediaCache() {
    // Checked again here because the confirmation is answered later, when edit mode may have ended
    // or the selection may be empty.
    if (m_deleting || !m_tableView->isEditing() || m_selectArray.empty())
        return;
    Tools::showHUD();
    m_deleting = true;
    // One task per turn of the main queue: the manager's lists belong to the main thread, and
    // the window keeps drawing between the tasks.
    deleteNext(std::make_shared<std::vector<Task>>(m_selectArray));
}

// Each call queues one turn, which deletes the first pending task and then queues the next. Two
// tasks take three turns: two deletions and a last one that finds the vector empty and finishes.
// The vector is a copy, so changes to m_selectArray do not affect it.
void MediaCacheViewController::deleteNext(std::shared_ptr<std::vector<Task>> pending) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    kit::onMain([weak, pending] {
        auto self = std::static_pointer_cast<MediaCacheViewController>(weak.lock());
        if (pending->empty()) {
            if (self)
                self->finishDeletion();
            else
                ProgressHud::dismiss();
            return;
        }
        const Task task = pending->front();
        pending->erase(pending->begin());
        // The task leaves the snapshot before the manager cancels it, so the list no longer offers
        // a task that is being deleted.
        if (self)
            std::erase(self->m_dataArray, task);
        MediaCacheManager::manager().downloadCancelWithModel(task);
        if (self)
            self->deleteNext(pending);
        else
            ProgressHud::dismiss();
    });
}

// Lifts m_deleting and undoes edit mode step by step: selection, table, app-wide flag, bar and
// button. The table is reloaded last, from the fresh list, because its rows were left as they were
// during the deletion.
void MediaCacheViewController::finishDeletion() {
    m_deleting = false;
    m_selectArray.clear();
    giveSelectionToBar();
    m_tableView->setEditing(false, true);
    VazAvaVud::defaultObj().setMediaCacheEditing(false);
    setSelectBarShown(false);
    rightBtn().setSelected(false);
    // The running queue may have moved meanwhile.
    reloadData();
    showEmptyState();
    m_tableView->reloadData();
    ProgressHud::dismiss();
}

int MediaCacheViewController::numberOfRowsInSection(TableView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<TableViewCell> MediaCacheViewController::cellForRowAtIndexPath(TableView& table,
                                                                               IndexPath ip) {
    auto cell =
        std::static_pointer_cast<MediaCacheTableViewCell>(table.dequeueReusableCell(kCellId, ip));
    // A reused cell still carries its former task, so the model is set every time, even to
    // nullptr.
    cell->setModel(taskAt(ip.row));
    return cell;
}

void MediaCacheViewController::commitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                                                  IndexPath ip) {
    if (style != TableViewCellEditingStyle::Delete || m_deleting)
        return;
    const Task task = taskAt(ip.row);
    if (!task)
        return;
    // The list is shortened before the table removes the row, so numberOfRowsInSection already
    // gives the new count: 5 tasks become 4, then one row goes.
    std::erase(m_dataArray, task);
    MediaCacheManager::manager().downloadCancelWithModel(task);
    table.deleteRowsAtIndexPaths({ip});
    table.setEditing(false, true);
    showEmptyState();
}

// Following starts on display rather than in cellForRowAtIndexPath, so it pairs with
// didEndDisplayingCell.
void MediaCacheViewController::willDisplayCell(TableView&, TableViewCell& cell, IndexPath) {
    if (auto* row = dynamic_cast<MediaCacheTableViewCell*>(&cell))
        row->startObserving();
}

void MediaCacheViewController::didEndDisplayingCell(TableView&, TableViewCell& cell, IndexPath) {
    if (auto* row = dynamic_cast<MediaCacheTableViewCell*>(&cell))
        row->stopObserving();
}

void MediaCacheViewController::didSelectRowAtIndexPath(TableView& table, IndexPath ip) {
    const Task task = taskAt(ip.row);
    if (!task)
        return;
    // Outside edit mode a tap plays a finished task and does nothing for an unfinished one, whose
    // own button handles pausing and resuming.
    if (!table.isEditing()) {
        table.deselectRowAtIndexPath(ip, false);
        if (task->isok())
            VazAvaVud::defaultObj().enterMediaPlayerVcWithLocalModel(task->localPlayUrl(),
                                                                     task->vod_title(), this);
        return;
    }
    // Select all fills m_selectArray itself, so a task may already be in it. Keeping it free of
    // duplicates is what makes the size comparison below a valid test for everything being
    // selected.
    if (std::find(m_selectArray.begin(), m_selectArray.end(), task) == m_selectArray.end())
        m_selectArray.push_back(task);
    giveSelectionToBar();
    if (m_selectArray.size() == m_dataArray.size())
        m_selectView->setSelectedAll(true);
}

void MediaCacheViewController::didDeselectRowAtIndexPath(TableView& table, IndexPath ip) {
    if (!table.isEditing())
        return;
    // One deselected row is enough to end the all-selected state, whatever the count was.
    std::erase(m_selectArray, taskAt(ip.row));
    giveSelectionToBar();
    m_selectView->setSelectedAll(false);
}

TableViewCellEditingStyle MediaCacheViewController::editingStyleForRowAtIndexPath(TableView&,
                                                                                  IndexPath) {
    return TableViewCellEditingStyle::Delete;
}
