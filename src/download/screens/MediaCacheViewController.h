// MediaCacheViewController: the download list: the tasks of one downloaded title, or the running
// queue, one row per task; finished episodes play from here, unfinished ones are paused, resumed
// or re-queued from their row, and tasks are deleted by swiping or in edit mode with the select
// bar. The storage bar sits at the bottom. Lists are read and changed on the main thread only.
#pragma once

#include "app/QRXBaseViewController.h"
#include "app/SelectDeleView.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/TableView.h"

#include <memory>
#include <vector>

class CacheBottomFileUseView;
class CacheModel;

namespace kit::ui {
class ImageView;
} // namespace kit::ui

class MediaCacheViewController : public QRXBaseViewController,
                                 public SelectALlDelegate,
                                 public kit::ui::TableViewDataSource,
                                 public kit::ui::TableViewDelegate {
public:
    using Task = std::shared_ptr<CacheModel>;

    MediaCacheViewController();
    ~MediaCacheViewController() override;
    QString className() const override { return QStringLiteral("MediaCacheViewController"); }

    // A title's screen: the tasks it keeps (less those deleted since).
    void setDataArray(std::vector<Task> tasks);
    // The running-queue screen: the manager's waiting queue, read again at every refresh.
    void setFollowsRunningQueue(bool follows) { m_followsQueue = follows; }
    bool followsRunningQueue() const { return m_followsQueue; }
    const std::vector<Task>& dataArray() const { return m_dataArray; }
    const std::vector<Task>& selectArray() const { return m_selectArray; }

    kit::ui::TableView& tableView() { return *m_tableView; }
    SelectDeleView& selectView() { return *m_selectView; }
    CacheBottomFileUseView* cacheBottomFileView() const { return m_cacheBottomFileView.get(); }
    kit::ui::ImageView& noHaveView() { return *m_noHaveView; }
    // True while the deletion of a selection is running.
    bool isDeleting() const { return m_deleting; }

    void refresh();
    void rightBtnClick(kit::ui::Button& button) override;
    void initSelectViewClickSelectAll(bool selectAll, bool cancel) override;
    void deleMediaCache();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // kit::ui::TableViewDataSource
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    bool commitsEditingStyle(kit::ui::TableView&) override { return true; }
    void commitEditingStyle(kit::ui::TableView&, kit::ui::TableViewCellEditingStyle,
                            kit::ui::IndexPath) override;

    // kit::ui::TableViewDelegate
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&,
                                                  kit::ui::IndexPath) override {
        return 80;
    }
    void willDisplayCell(kit::ui::TableView&, kit::ui::TableViewCell&, kit::ui::IndexPath) override;
    void didEndDisplayingCell(kit::ui::TableView&, kit::ui::TableViewCell&,
                              kit::ui::IndexPath) override;
    void didSelectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    void didDeselectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    kit::ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(kit::ui::TableView&,
                                                                     kit::ui::IndexPath) override;

private:
    // The rows from the manager's lists again.
    void reloadData();
    void setSelectBarShown(bool shown);
    void giveSelectionToBar();
    void showEmptyState();
    void deleteNext(std::shared_ptr<std::vector<Task>> pending);
    void finishDeletion();
    Task taskAt(int row) const;

    kit::Observations m_observations{this};
    std::vector<Task> m_dataArray;
    std::vector<Task> m_selectArray;
    bool m_followsQueue = false;
    bool m_deleting = false;
    bool m_keepsAwake = false;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<SelectDeleView> m_selectView;
    std::shared_ptr<CacheBottomFileUseView> m_cacheBottomFileView;
    std::shared_ptr<kit::ui::ImageView> m_noHaveView;
};
