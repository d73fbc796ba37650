// FeedbackHistoryViewController: "历史反馈": the user's reports and the backend's answers, fetched
// once when the screen loads; an empty history shows a picture instead of the list.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/TableView.h"

#include <memory>
#include <vector>

// A controller that acts as data source and delegate of its own table. The table calls back for
// row count, cells and row heights, and the records behind those rows are held in m_dataArray. The
// callbacks are private overrides reached through private bases, so other code cannot call them or
// pass this controller off as a table's data source.
class FeedHistoryListModel;
namespace kit::ui {
class ImageView;
}

class FeedbackHistoryViewController : public QRXBaseViewController,
                                      private kit::ui::TableViewDataSource,
                                      private kit::ui::TableViewDelegate {
public:
    ~FeedbackHistoryViewController() override;
    QString className() const override { return QStringLiteral("FeedbackHistoryViewController"); }
    void viewDidLoad() override;
    void initData();
    void showNoneDataView(bool show);

    // Returns a reference to the member, not a snapshot: it follows later changes of the list and
    // must not outlive the controller.
    const std::vector<std::shared_ptr<FeedHistoryListModel>>& dataArray() const {
        return m_dataArray;
    }
    kit::ui::TableView& tableView();
    kit::ui::ImageView& tipImageView();

private:
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

    std::vector<std::shared_ptr<FeedHistoryListModel>> m_dataArray;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<kit::ui::ImageView> m_tipImageView;
};
