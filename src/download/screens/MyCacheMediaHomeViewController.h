// MyCacheMediaHomeViewController: the downloads home, "我的缓存": a row for the running queue
// while it holds tasks, then one row per downloaded title; a tap opens the download list of that
// title or of the queue. Edit mode deletes whole titles or the whole queue after a confirmation.
// The header advertising, when one is stored, sits above the list until the user closes it.
#pragma once

#include "app/QRXBaseViewController.h"
#include "app/SelectDeleView.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/TableView.h"
#include "promo/CacheHomeAdHeaderView.h"

#include <memory>
#include <vector>

class CacheBottomFileUseView;
class CacheHomeModel;
class CacheModel;

namespace kit::ui {
class ImageView;
} // namespace kit::ui

class MyCacheMediaHomeViewController : public QRXBaseViewController,
                                       public SelectALlDelegate,
                                       public CacheHomeAdHeaderDeleagte,
                                       public kit::ui::TableViewDataSource,
                                       public kit::ui::TableViewDelegate {
public:
    using Row = std::shared_ptr<CacheHomeModel>;

    MyCacheMediaHomeViewController();
    ~MyCacheMediaHomeViewController() override;
    QString className() const override { return QStringLiteral("MyCacheMediaHomeViewController"); }

    const std::vector<Row>& dataArray() const { return m_dataArray; }
    const std::vector<Row>& selectArray() const { return m_selectArray; }
    kit::ui::TableView& tableView() { return *m_tableView; }
    SelectDeleView& selectView() { return *m_selectView; }
    CacheBottomFileUseView& cacheBottomFileView() { return *m_cacheBottomFileView; }
    kit::ui::ImageView& noHaveView() { return *m_noHaveView; }
    CacheHomeAdHeaderView* adHeaderView() const { return m_adHeaderView.get(); }
    bool isDeleting() const { return m_deleting; }

    // Rebuilds the rows from the manager on the next turn of the main queue.
    void getCacheData();
    void reloadRows();
    void rightBtnClick(kit::ui::Button& button) override;
    void initSelectViewClickSelectAll(bool selectAll, bool cancel) override;
    void deleMediaCache();
    void cacheHomeAdHeaderCloseBtnClick() override;
    void cacheHomeAdHeaderAdClick() override {}

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    bool canEditRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&,
                                                  kit::ui::IndexPath) override {
        return 84.5;
    }
    void didSelectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    void didDeselectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

private:
    void setSelectBarShown(bool shown);
    void giveSelectionToBar();
    void deleteNext(std::shared_ptr<std::vector<Row>> rows,
                    std::shared_ptr<std::vector<std::shared_ptr<CacheModel>>> tasks);
    void finishDeletion();
    Row rowAt(int row) const;

    kit::Observations m_observations{this};
    std::vector<Row> m_dataArray;
    std::vector<Row> m_selectArray;
    bool m_deleting = false;
    bool m_keepsAwake = false;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<SelectDeleView> m_selectView;
    std::shared_ptr<CacheBottomFileUseView> m_cacheBottomFileView;
    std::shared_ptr<kit::ui::ImageView> m_noHaveView;
    std::shared_ptr<CacheHomeAdHeaderView> m_adHeaderView;
};
