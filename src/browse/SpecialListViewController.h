// SpecialListViewController: one page of the topics tab, the topic groups of one order in a
// pull-to-refresh list. The page loads when it first comes on screen (and whenever it comes on
// screen with no rows); a tap on a row opens the group's topic detail.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/TableView.h"
#include "model/SpecialModel.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace kit {
struct HttpError;
}
namespace kit::ui {
class RefreshHeader;
}

// A row of the page: the reply entry's keys (but "list"), its "type" as "title", and its topics.
struct SpecialGroup {
    QJsonObject dic;
    std::vector<model::SpecialModelPtr> list;
    QString title() const { return dic.value(QStringLiteral("title")).toString(); }
};

class SpecialListViewController : public QRXBaseViewController,
                                  public kit::ui::TableViewDataSource,
                                  public kit::ui::TableViewDelegate {
public:
    // The column whose topics the tab lists.
    static inline const QString kTopicsPid = QStringLiteral("2");

    SpecialListViewController() = default;
    ~SpecialListViewController() override;

    QString className() const override { return QStringLiteral("SpecialListViewController"); }

    QString order() const { return m_order; }
    void setOrder(const QString& order) { m_order = order; }
    const std::vector<SpecialGroup>& dataArray() const { return m_dataArray; }

    kit::ui::TableView& tableView();
    kit::ui::RefreshHeader& refreshHeader() { return *m_refresh; }

    void getMediaDataWithOrder(const QString& order);
    void headerRefreshAction();
    void refreshBtnClick() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    void didSelectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

private:
    void onReply(const QJsonObject& reply);
    void onFailure(const kit::HttpError& error);

    QString m_order;
    std::vector<SpecialGroup> m_dataArray;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<kit::ui::RefreshHeader> m_refresh;
};
