// SearchViewController: the search screen. Before a search it shows the search history as chips
// and the server's hot words; while the user types, the suggestion overlay lies over them; after
// a search, the matching titles under the type and order bar, or, when nothing matches, a
// no-result page with a row of recommended titles and a list of related topics. A title opens
// the play screen. Pushed with the tab bar hidden; openers may hand it a word to search at once.
//
// Only the reply to the latest search is shown: a slower reply to an earlier search is dropped.
#pragma once

#include "app/QRXBaseViewController.h"
#include "browse/SearchAssociateListView.h"
#include "browse/SearchMediaListCell.h"
#include "browse/SearchTopView.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "model/HomeChildCellModel.h"
#include "model/MediaModel.h"
#include "model/SpecialModel.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace kit {
class OneShot;
}
namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class SearchHistroyCollectionViewCell;
class SearchSpecialRecommendView;

class SearchViewController : public QRXBaseViewController,
                             public kit::ui::TextFieldDelegate,
                             public kit::ui::CollectionViewDataSource,
                             public kit::ui::CollectionViewDelegate,
                             public kit::ui::TableViewDataSource,
                             public kit::ui::TableViewDelegate,
                             public SearchTopViewDelegate,
                             public SearchAssociateListViewDelegate,
                             public SearchMediaCellDelegate {
public:
    static constexpr double kHistoryHeaderHeight = 52;
    static constexpr double kHistoryBottomSpace = 15;
    static constexpr double kChipSpacing = 12;
    static constexpr double kHotHeaderHeight = 52;
    static constexpr double kTopHeightClosed = 45;
    static constexpr double kTopHeightOpen = 90;
    static constexpr double kFooterHeight = 48;
    static constexpr double kNoResultHeaderHeight = 240;

    SearchViewController();
    ~SearchViewController() override;

    QString className() const override { return QStringLiteral("SearchViewController"); }
    bool setRoutedValue(const QString& field, const QJsonValue& value) override;

    // The opener's word: saved, searched at once and put into the field when the screen appears.
    QString searchWords() const { return m_searchWords; }
    void setSearchWords(const QString& words);

    // ---- state ----
    const QStringList& searchHotwords() const { return m_searchHotwords; }
    const QStringList& searchDataArray() const { return m_searchDataArray; }
    const std::vector<model::MediaModelPtr>& dataArray() const { return m_dataArray; }
    const std::vector<model::MediaModelPtr>& showDataArray() const { return m_showDataArray; }
    QString curMediaType() const { return m_curMediaType; }
    QString curSearchWords() const { return m_curSearchWords; }
    double curSearchTopHeight() const { return m_curSearchTopHeight; }
    QString searchAssociaWord() const { return m_searchAssociaWord; }
    model::HomeChildCellModelPtr homeChildModel() const { return m_homeChildModel; }
    const std::vector<model::SpecialModelPtr>& specialArray() const { return m_specialArray; }

    // ---- views (after the view loaded) ----
    kit::ui::View& searchSubView() { return *m_searchSubView; }
    kit::ui::TextField& searchTextFiled() { return *m_searchTextFiled; }
    kit::ui::Button& cancelSearchBtn() { return *m_cancelSearchBtn; }
    kit::ui::View& contentView() { return *m_contentView; }
    kit::ui::CollectionView& collectionView();
    kit::ui::Button& cleanHistoryBtn() { return *m_cleanBtn; }
    kit::ui::TableView& tableView();
    kit::ui::TableView& mediaTableView();
    SearchTopView& searchOrderView();
    kit::ui::View& defaultBottomView();
    kit::ui::View& noneSearchDataView();
    SearchSpecialRecommendView* bottomSpecialView() const { return m_bottomSpecialView.get(); }
    SearchAssociateListView& searchAssociateView();

    // ---- actions and steps ----
    void cancelSearchBtnClick();
    void searchBtnClick();
    void cleanHistory();
    void changedTextField();
    void refreshBtnClick() override;
    void initData();
    void historyViewWilChange();
    void getSearchWords();
    // `orderChange`: the same words again in another order (the chosen type and the bar stay);
    // otherwise a new search, which puts the type and the bar back to their first entries.
    void getDataForWords(const QString& words, const QString& orderWords, bool orderChange = false);
    void reloadTypeData();
    void addSearchTopView();
    void hiddenAssociaView(bool hidden);
    void searchAssociate();
    void setCorrectFocus();

    // ---- kit::ui::ViewController ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    kit::ui::StatusBarStyle preferredStatusBarStyle() const override;

    // ---- text field ----
    void textFieldDidBeginEditing(kit::ui::TextField&) override;
    bool textFieldShouldReturn(kit::ui::TextField&) override;
    bool textFieldShouldClear(kit::ui::TextField&) override;

    // ---- history chips ----
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;
    std::optional<QSizeF> sizeForItemAtIndexPath(kit::ui::CollectionView&,
                                                 kit::ui::IndexPath) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath) override;

    // ---- hot words and results ----
    int numberOfSectionsInTableView(kit::ui::TableView&) override;
    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    std::optional<double> heightForHeaderInSection(kit::ui::TableView&, int) override;
    kit::ui::ViewPtr viewForHeaderInSection(kit::ui::TableView&, int) override;
    void didSelectRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;
    void scrollViewDidScroll(kit::ui::ScrollView&) override;

    // ---- reports of the parts ----
    void searchOrderViewSelectedValue(const QJsonValue& value) override;
    void searchOderViewHidden(bool hidden) override;
    void searchTypeViewSelectedValue(const QString& tId) override;
    void searchAssociateListViewSelectedAssicateWords(const QJsonValue& words) override;
    void searchAssociateListViewNoAssoicateWordsBtnClick() override;
    void searchMediaCellCollectBtnClickModel(const model::MediaModelPtr& media) override;

    // The recommended-titles row's height on a screen `w` wide.
    static double recommendedRowHeight(double w);

private:
    // One start of a search, as the start table lists them.
    struct Start {
        bool save = true;
        bool setField = false;
        bool hideOverlayFirst = false;
        bool relayoutHistory = true;
    };
    // By value: saving the word rereads the history the word may come from.
    void startSearch(QString words, Start how);
    void saveWord(const QString& word);
    void onSearchReply(const QJsonObject& reply, bool orderChange, quint64 generation);
    void showSearchReply(bool hasList, bool orderChange, quint64 generation);
    void buildTopBar();
    void buildHistoryHeader();
    void applyPlayScreenChange();
    double topHeight() const;

    QString m_searchWords;
    QStringList m_searchHotwords;
    QStringList m_searchDataArray;
    QStringList m_imageArray;
    std::vector<model::MediaModelPtr> m_dataArray;
    std::vector<model::MediaModelPtr> m_showDataArray;
    QString m_curMediaType; // null until the first filtering
    QString m_curSearchWords;
    double m_curSearchTopHeight = kTopHeightClosed;
    QString m_searchAssociaWord;
    model::HomeChildCellModelPtr m_homeChildModel;
    std::vector<model::SpecialModelPtr> m_specialArray;
    // Counts searches started; a reply to any but the latest is dropped.
    quint64 m_searchGeneration = 0;

    std::shared_ptr<kit::ui::View> m_topBar;
    std::shared_ptr<kit::ui::View> m_searchSubView;
    std::shared_ptr<kit::ui::TextField> m_searchTextFiled;
    std::shared_ptr<kit::ui::Button> m_cancelSearchBtn;
    std::shared_ptr<kit::ui::View> m_contentView;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::ui::View> m_historyHeader;
    std::shared_ptr<kit::ui::Button> m_cleanBtn;
    std::shared_ptr<SearchHistroyCollectionViewCell> m_cell;
    std::shared_ptr<kit::ui::TableView> m_tableView;
    std::shared_ptr<kit::ui::TableView> m_mediaTableView;
    std::shared_ptr<SearchTopView> m_searchOrderView;
    std::shared_ptr<kit::ui::View> m_defaultBottomView;
    std::shared_ptr<kit::ui::View> m_noneSearchDataView;
    std::shared_ptr<SearchSpecialRecommendView> m_bottomSpecialView;
    std::shared_ptr<SearchAssociateListView> m_searchAssociateView;
    std::shared_ptr<kit::OneShot> m_focusLater;
};
