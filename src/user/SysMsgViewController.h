// SysMsgViewController: "系统消息": the system messages in reply order, loaded once; a message
// link opens in the system browser.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/TableView.h"

#include <memory>
#include <vector>

// Declares a screen that acts as data source and delegate of its own table. Both roles are
// inherited privately, so outside code can't call the row callbacks through this class. The
// callbacks depend on the loaded records, whose positions are the row numbers.
class SysMsgModel;

class SysMsgViewController : public QRXBaseViewController,
                             private kit::ui::TableViewDataSource,
                             private kit::ui::TableViewDelegate {
public:
    ~SysMsgViewController() override;
    QString className() const override { return QStringLiteral("SysMsgViewController"); }
    void viewDidLoad() override;
    void initData();

    const std::vector<std::shared_ptr<SysMsgModel>>& dataArray() const { return m_dataArray; }
    // Creates the table on the first call and returns the same one afterwards.
    kit::ui::TableView& tableView();

private:
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

    // After changing this, reload the table so that its rows match again.
    std::vector<std::shared_ptr<SysMsgModel>> m_dataArray;
    std::shared_ptr<kit::ui::TableView> m_tableView;
};
