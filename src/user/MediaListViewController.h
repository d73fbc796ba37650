// MediaListViewController: one list screen for four kinds of title list, chosen by vcType before
// it shows: 0 the watch history (paged, pull-down and load-more, edit mode that deletes), 1 one
// tab of the favourites pager (titles in the poster grid or topics in a table, edit mode that
// deletes; the pager gives the records), 2 and 3 the popular list of a home section (by show id,
// and by show id and pid; light bar, search button). Its records, selection, edit flag and page
// live in a MediaListState.
#pragma once

#include "app/QRXBaseViewController.h"
#include "app/SelectDeleView.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/TableView.h"
#include "user/CollectListDelegate.h"
#include "user/MediaListState.h"

#include <memory>

namespace kit::ui {
class LoadMoreFooter;
class RefreshHeader;
} // namespace kit::ui

class MediaListViewController : public QRXBaseViewController,
                                public SelectALlDelegate,
                                public kit::ui::CollectionViewDataSource,
                                public kit::ui::CollectionViewDelegate,
                                public kit::ui::TableViewDataSource,
                                public kit::ui::TableViewDelegate {
public:
    enum VcType : unsigned { History = 0, Favourites = 1, Popular = 2, PopularWithPid = 3 };
    static constexpr unsigned kTopicsTab = 4;

    MediaListViewController();
    ~MediaListViewController() override;

    QString className() const override { return QStringLiteral("MediaListViewController"); }

    // ---- set by the opener before the view loads ----
    unsigned vcType() const { return m_vcType; }
    void setVcType(unsigned type) { m_vcType = type; }
    QString showId() const { return m_showId; }
    void setShowId(const QString& id) { m_showId = id; }
    QString showPid() const { return m_showPid; }
    void setShowPid(const QString& pid) { m_showPid = pid; }
    void setDelegate(CollectListDelegate* delegate) { m_delegate = delegate; }
    // "vcType" (a number), "showId", "showPid" and the base screen's "qztitle".
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

    // ---- called by the favourites pager ----
    unsigned cltType() const { return m_cltType; }
    // Stores the tab (0–3 titles, 4 topics), leaves edit mode and shows the list in use.
    void setCltType(unsigned type);
    // A copy of the tab's records.
    void setDataArray(const CollectListRecords& records);
    // Shows the empty state when there are no records, hides it otherwise.
    void reloadList();
    // The pager's edit button, forwarded.
    void collectClickRightBtn(kit::ui::Button& button);

    // ---- actions ----
    void rightBtnClick(kit::ui::Button& button) override;
    void refreshBtnClick() override;
    void headerRefreshAction();
    void footerRefreshAction();
    void initSelectViewClickSelectAll(bool selectAll, bool cancel) override;
    void showTipImage(bool show);

    // ---- state and views ----
    bool isEdit() const { return m_state.isEdit(); }
    const MediaListState& state() const { return m_state; }
    int curPage() const { return m_state.curPage(); }
    kit::ui::CollectionView& collectionView();
    kit::ui::TableView& tableview();
    SelectDeleView& selectView();
    kit::ui::View& tipView();
    kit::ui::ImageView& tipImageView();
    // nullptr for the kinds without them.
    kit::ui::RefreshHeader* refreshHeader() const { return m_header.get(); }
    kit::ui::LoadMoreFooter* loadMoreFooter() const { return m_footer.get(); }

    void viewDidLoad() override;

    // ---- grid ----
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    void didDeselectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

    // ---- topics table ----
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    void didSelectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    void didDeselectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

private:
    void buildViews();
    void requestHistory(const MediaListState::Request& request);
    void historyArrived(const MediaListState::Request& request, const QJsonObject& reply);
    void historyFailed(const MediaListState::Request& request);
    void requestPopulars();
    void tapItem(int index);
    void openSearch();
    void setEditing(bool edit, kit::ui::Button& button);
    void giveSelectionToBar();
    void selectAll();
    void deselectAll();
    void deleteSelection();
    void deleted();
    void reloadShownList();
    double pageHeight() const;

    MediaListState m_state;
    unsigned m_vcType = History;
    unsigned m_cltType = 0;
    QString m_showId;
    QString m_showPid;
    kit::WeakReference<CollectListDelegate> m_delegate;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::TableView> m_tableview;
    std::shared_ptr<SelectDeleView> m_selectView;
    std::shared_ptr<kit::ui::View> m_tipView;
    std::shared_ptr<kit::ui::ImageView> m_tipImageView;
    std::shared_ptr<kit::ui::RefreshHeader> m_header;
    std::shared_ptr<kit::ui::LoadMoreFooter> m_footer;
};
