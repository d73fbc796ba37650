// HomeSectionsStandIn: the home tab until its own screen is built. It shows what the catalogue
// has of it so far: the navigation bar with the hot words of the first column, over the sections
// of the first column (plain look) and of the special column (gold look) from the backend, in the
// rows the category pages will use. Titles open the play screen, "更多" the section list, a strip
// its record; the field and the search button open the search screen.
#pragma once

#include "app/QRXBaseViewController.h"
#include "browse/SearchNavBarView.h"
#include "kit/ui/TableView.h"
#include "model/HomeChildCellModel.h"

#include <QStringList>

#include <memory>
#include <vector>

class HomeSectionsStandIn : public QRXBaseViewController,
                            public kit::ui::TableViewDataSource,
                            public kit::ui::TableViewDelegate,
                            public SearchNavBarViewDelegate {
public:
    // `columns`: the column ids whose sections are shown, in order (column 7 in the gold look).
    explicit HomeSectionsStandIn(QStringList columns = {QStringLiteral("1"), QStringLiteral("7")});
    ~HomeSectionsStandIn() override;

    QString className() const override { return QStringLiteral("HomeViewController"); }

    const std::vector<model::HomeChildCellModelPtr>& sections() const { return m_sections; }
    // True once every column has answered (or failed).
    bool isLoaded() const { return m_pending == 0 && m_requested; }
    kit::ui::TableView& tableView();
    SearchNavBarView& navBarView();

    void viewDidLoad() override;
    void refreshBtnClick() override;

    int numberOfRowsInSection(kit::ui::TableView&, int) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView&,
                                                                  kit::ui::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::ui::TableView&, kit::ui::IndexPath) override;

    void searchNavBarSearchKeyWordsClicked(const QString& text) override;
    void searchNavBarShouldBeginEditing(const QString&) override;

private:
    void load();
    void loadHotWords();
    void openSearch();

    QStringList m_columns;
    std::vector<std::vector<model::HomeChildCellModelPtr>> m_byColumn;
    std::vector<model::HomeChildCellModelPtr> m_sections;
    int m_pending = 0;
    bool m_requested = false;
    bool m_wordsFailed = false;
    std::shared_ptr<SearchNavBarView> m_bar;
    std::shared_ptr<kit::ui::TableView> m_table;
};
