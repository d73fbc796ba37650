// LookListViewController: one page of the follows and fans pager: the follows of a user in one
// request ("1"), or the user's fans in pages of 100 from page "0" ("2"), with an empty picture
// and the no-network placeholder. A row opens that user's page.
#pragma once

#include "app/QRXBaseViewController.h"
#include "kit/ui/TableView.h"
#include "model/MediaUserModel.h"
#include "user/FollowModel.h"

#include <memory>
#include <vector>

namespace kit::ui {
class ImageView;
class LoadMoreFooter;
} // namespace kit::ui

class LookListViewController : public QRXBaseViewController,
                               private kit::ui::TableViewDataSource,
                               private kit::ui::TableViewDelegate {
public:
    ~LookListViewController() override;
    QString className() const override { return QStringLiteral("LookListViewController"); }

    QString indexCate() const { return m_indexCate; }
    void setIndexCate(const QString& indexCate) { m_indexCate = indexCate; }
    model::MediaUserModelPtr muModel() const { return m_muModel; }
    void setMuModel(model::MediaUserModelPtr user) { m_muModel = std::move(user); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void getFollowList();
    void getFansList();
    void footerRefreshAction();
    void showNoDataImage(bool show);
    void refreshBtnClick() override;

    bool isFans() const { return m_indexCate != QLatin1String("1"); }
    // The page of the next fans request: it moves on only once a page with rows has arrived.
    unsigned long page() const { return m_page; }
    const std::vector<FollowModelPtr>& dataArray() const { return m_dataArray; }
    kit::ui::TableView& tableView();
    kit::ui::ImageView& noDataImage();
    kit::ui::LoadMoreFooter* footer() const { return m_footer.get(); }

private:
    void onFansReply(const QJsonObject& reply, unsigned long pageNo);

    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    void didSelectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

    QString m_indexCate = QStringLiteral("1");
    model::MediaUserModelPtr m_muModel;
    std::vector<FollowModelPtr> m_dataArray;
    unsigned long m_page = 0;
    bool m_fansLoading = false;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<kit::ui::ImageView> m_noDataImage;
    std::shared_ptr<kit::ui::LoadMoreFooter> m_footer;
};
