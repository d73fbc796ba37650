// HomeChildViewController: one page of the home tab, one catalogue column. A search bar with the
// column's rotating hot words over a table whose header is the banner header (or, for the special
// column 7, the top block), whose rows are the column's sections and whose footer is the
// end-of-list picture. A pull-down reloads banners and sections; the page of column 1 offers the
// last-play bar.
#pragma once

#include "app/QRXBaseViewController.h"
#include "browse/HomeChildTableCellDelegate.h"
#include "browse/IndexTipLastPlayProgressView.h"
#include "browse/SearchNavBarView.h"
#include "kit/ui/TableView.h"
#include "model/HomeChildCellModel.h"
#include "model/MediaModel.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace kit {
struct HttpError;
}
namespace kit::ui {
class RefreshHeader;
}
class HomeChildHeaderView;
class HomeChildTopView;

class HomeChildViewController : public QRXBaseViewController,
                                public kit::ui::TableViewDataSource,
                                public kit::ui::TableViewDelegate,
                                public HomeChildTableCellDelegate,
                                public SearchNavBarViewDelegate,
                                public IndexTipLastPlayProgressViewDelegate {
public:
    static constexpr qint64 kSpecialColumn = 7;
    static constexpr qint64 kFirstColumn = 1;
    static constexpr double kSearchBarHeight = 44;

    HomeChildViewController();
    ~HomeChildViewController() override;

    QString className() const override { return QStringLiteral("HomeChildViewController"); }

    qint64 categoryIndex() const { return m_categoryIndex; }
    void setCategoryIndex(qint64 index) { m_categoryIndex = index; }
    QString cateoryTitle() const { return m_cateoryTitle; }
    void setCateoryTitle(const QString& title) { m_cateoryTitle = title; }
    QJsonArray indexHotWordsArray() const { return m_indexHotWordsArray; }
    // Keeps the list; the search bar gets it now when it exists, else when it is made.
    void setIndexHotWordsArray(const QJsonArray& words);

    QJsonArray bannerDataArray() const { return m_bannerDataArray; }
    const std::vector<model::HomeChildCellModelPtr>& dataArray() const { return m_dataArray; }
    model::MediaModelPtr indexProgressModel() const { return m_indexProgressModel; }

    kit::ui::TableView& tableView();
    SearchNavBarView& searchNavView();
    HomeChildHeaderView& homeCilidHeaderView();
    HomeChildTopView& homeChildTopView();
    kit::ui::RefreshHeader& refreshHeader() { return *m_refresh; }
    // The last-play bar while it exists.
    std::shared_ptr<IndexTipLastPlayProgressView> tipView() const { return m_tip.lock(); }

    void headerRefreshAction();
    void getBannerData();
    void getMediaData();

    // ---- QRXBaseViewController ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void refreshBtnClick() override;

    // ---- table ----
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;

    // ---- rows, search bar, last-play bar ----
    void homeChildTableCellMoreBtnClick(kit::ui::IndexPath indexPath) override;
    bool answersMoreBtnClick() const override { return true; }
    void searchNavBarViewShareBtnClick() override;
    void searchNavBarViewVipBtnClick() override;
    void searchNavBarViewSiftBtnClick() override;
    void searchNavBarShouldBeginEditing(const QString&) override;
    void searchNavBarSearchKeyWordsClicked(const QString& words) override;
    void indexTipLastPlayProgressJumpBtnClick() override;

private:
    void startLastPlayTip();
    void applyHotWords();
    void onBannerReply(const QJsonObject& reply);
    void onSectionsReply(const QJsonObject& reply);
    void onFailure(const kit::HttpError& error);
    void reloadSoon();
    // Pushes `name` with its values (hiding the tab bar), as the routing does.
    void pushScreen(const QString& name, const QJsonObject& values, bool whiteNav);

    qint64 m_categoryIndex = 0;
    QString m_cateoryTitle;
    QJsonArray m_indexHotWordsArray;
    bool m_hasHotWords = false;
    QJsonArray m_bannerDataArray;
    std::vector<model::HomeChildCellModelPtr> m_dataArray;
    model::MediaModelPtr m_indexProgressModel;

    std::shared_ptr<kit::ui::View> m_searchSubView;
    std::shared_ptr<kit::ui::View> m_contentView;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<SearchNavBarView> m_searchNavView;
    std::shared_ptr<HomeChildHeaderView> m_header;
    std::shared_ptr<HomeChildTopView> m_topView;
    std::shared_ptr<kit::ui::RefreshHeader> m_refresh;
    std::weak_ptr<IndexTipLastPlayProgressView> m_tip;
};
