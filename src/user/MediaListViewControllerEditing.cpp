// The media list screen's edit mode: the right button, the pager's tab changes, the select bar
// (select all, delete) and the deletions of history records, favourite titles and topics.
#include "user/MediaListViewController.h"

#include "kit/core/DispatchQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Resources.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"

using namespace kit::ui;
namespace RV = model::ReplyValue;

// Switches the list in and out of edit mode and carries out deletions. The edit flag and the
// selection live in m_state; the right button, the table's editing mode and the select bar are
// brought into line after it changes. A deletion sends the selected ids, and the list changes only
// when a successful reply reaches deleted(). Storing records here draws nothing, so the caller has
// to follow with reloadList() or setCltType().
void MediaListViewController::setDataArray(const CollectListRecords& records) {
    m_state.setMedias(records.medias);
    m_state.setTopics(records.topics);
}

// Only the list on show is reloaded; the hidden one catches up when setCltType() brings it
// forward.
void MediaListViewController::reloadShownList() {
    if (m_state.showsTopics())
        tableview().reloadData();
    else
        collectionView().reloadData();
}

// Emptiness is judged for the kind on show, so the tab has to be set before this call, or the
// picture would answer for the other list.
void MediaListViewController::reloadList() {
    showTipImage(m_state.isEmpty());
    reloadShownList();
}

void MediaListViewController::setCltType(unsigned type) {
    m_cltType = type;
    const bool topics = type == kTopicsTab;
    // Leaves edit mode whatever the tab: the tab arrived at shows no check boxes and no bar.
    m_state.setEdit(false);
    tableview().setEditing(false);
    // Has to come before the reload, which picks grid or table by this flag, as do both row
    // counts.
    m_state.setShowsTopics(topics);
    collectionView().setHidden(topics);
    tableview().setHidden(!topics);
    reloadShownList();
    giveSelectionToBar();
    selectView().setSelectedAll(false);
    selectView().setHidden(true);
}

// A favourites tab hides its own navigation bar, so the pager passes its button in, and
// setEditing() flips the state of that button.
void MediaListViewController::collectClickRightBtn(Button& button) {
    rightBtnClick(button);
}

void MediaListViewController::rightBtnClick(Button& button) {
    if (m_vcType == Popular || m_vcType == PopularWithPid) {
        openSearch();
        return;
    }
    if (m_state.isEmpty())
        return;
    // The button's state says which mode the list enters, so the two never disagree.
    setEditing(!button.isSelected(), button);
}

// m_state.setEdit() empties the selection on entering as well as on leaving, so the bar is handed
// an empty array both times and starts with select-all off.
void MediaListViewController::setEditing(bool edit, Button& button) {
    button.setSelected(edit);
    m_state.setEdit(edit);
    selectView().setHidden(!edit);
    giveSelectionToBar();
    selectView().setSelectedAll(false);
    // The table animates its own check marks and needs no reload. The grid's cells draw theirs
    // from the records' flags, so they have to be redrawn.
    if (m_state.showsTopics()) {
        tableview().setEditing(edit, true);
        return;
    }
    collectionView().reloadData();
}

// The bar receives the ids anew each time, so this has to follow each change of the selection or
// the bar shows an old one.
void MediaListViewController::giveSelectionToBar() {
    selectView().setSelectdArray(m_state.selectionIds());
}

// The second flag, despite its name, starts the deletion, and the first wins if both are set.
// Select-all works as a toggle: with 5 of 5 selected it clears, with 3 of 5 it selects the rest.
void MediaListViewController::initSelectViewClickSelectAll(bool selectAllTapped, bool cancel) {
    if (selectAllTapped) {
        if (m_state.selectedCount() > 0 && m_state.selectedCount() == m_state.count())
            deselectAll();
        else
            selectAll();
        return;
    }
    if (cancel)
        deleteSelection();
}

void MediaListViewController::selectAll() {
    m_state.selectAll();
    giveSelectionToBar();
    selectView().setSelectedAll(true);
    // The table holds its own row selection, so each row is selected there too; the grid only
    // needs redrawing because its ticks are on the records.
    if (m_state.showsTopics()) {
        for (int row = 0; row < m_state.count(); ++row)
            tableview().selectRowAtIndexPath({0, row}, true);
        return;
    }
    collectionView().reloadData();
}

void MediaListViewController::deselectAll() {
    m_state.deselectAll();
    giveSelectionToBar();
    selectView().setSelectedAll(false);
    if (m_state.showsTopics()) {
        for (IndexPath ip : tableview().indexPathsForSelectedRows())
            tableview().deselectRowAtIndexPath(ip, true);
        return;
    }
    collectionView().reloadData();
}

void MediaListViewController::deleteSelection() {
    if (m_state.selectedCount() == 0) {
        Tools::showToast(QStringLiteral("请选择您要删除记录！"));
        return;
    }
    const QJsonArray ids = m_state.selectionIds();
    QZRequestManager& api = QZRequestManager::manger();
    auto self = std::static_pointer_cast<MediaListViewController>(shared_from_this());
    auto onReply = [](std::shared_ptr<MediaListViewController> screen, const QJsonObject& reply) {
        // Another code leaves everything as it was (the request layer shows its message).
        if (screen && RV::isSuccess(reply))
            screen->deleted();
    };
    // A failed request leaves edit mode and the selection in place, so the user can tap delete
    // again.
    auto ignore = [](const kit::HttpError&) {};
    if (m_vcType == History) {
        // The history deletion keeps the screen until its reply.
        api.historyDeleListWithMediaIds(
            ids, [self, onReply](const QJsonObject& reply) { onReply(self, reply); }, ignore);
        return;
    }
    if (m_vcType != Favourites)
        return;
    // Held weakly, so a reply that arrives after the tab has gone finds no screen and is dropped.
    std::weak_ptr<ViewController> weak = self;
    auto weakReply = [weak, onReply](const QJsonObject& reply) {
        onReply(std::static_pointer_cast<MediaListViewController>(weak.lock()), reply);
    };
    // Topics and titles are deleted by different kinds of id, so each needs its own request.
    if (m_state.showsTopics())
        api.deleteSpecialCollectWithCotIds(ids, weakReply, ignore);
    else
        api.collectionsDeleListWithMediaIds(ids, weakReply, ignore);
}

void MediaListViewController::deleted() {
    // Must run before setEdit(false), which empties the selection: the other way round nothing
    // would be removed from the list.
    m_state.removeSelected();
    m_state.setEdit(false);
    rightBtn().setSelected(false);
    giveSelectionToBar();
    selectView().setSelectedAll(false);
    selectView().setHidden(true);
    if (m_vcType == History) {
        Tools::showToast(QStringLiteral("删除播放历史成功"));
        if (m_state.isEmpty())
            showTipImage(true);
        collectionView().reloadData();
        return;
    }
    Tools::showToast(QStringLiteral("删除收藏记录成功"));
    const bool topics = m_state.showsTopics();
    if (topics) {
        tableview().setEditing(false, true);
        tableview().reloadData();
    } else {
        if (m_state.isEmpty())
            showTipImage(true);
        collectionView().reloadData();
    }
    // Tells the pager what is left, so its copy of the tab's records matches. Only the list of the
    // kind on show is filled, and m_cltType says which tab it belongs to.
    if (CollectListDelegate* delegate = m_delegate.get()) {
        CollectListRecords left;
        if (topics)
            left.topics = m_state.topics();
        else
            left.medias = m_state.medias();
        delegate->collectListCltDataArrayDidChangeWithArray(left, m_cltType);
    }
}

// Picture, panel and right button change together: an empty list has nothing to edit, so the
// button goes while the picture shows.
void MediaListViewController::showTipImage(bool show) {
    tipView().setHidden(!show);
    tipImageView().setHidden(!show);
    rightBtn().setHidden(show);
    if (show)
        tipImageView().setImage(Resources::image(m_vcType == History
                                                     ? QStringLiteral("pic_none_history")
                                                     : QStringLiteral("pic_none_collect")));
}
