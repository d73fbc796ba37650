// TableView: a vertical list of sections of rows on a scroll view, plain (section headers stick
// to the top while their section is on screen) or grouped. Only the rows on screen have cells:
// cells that scroll away go to a pool by reuse identifier and come back from
// dequeueReusableCell(). Row, header and footer heights come from the delegate, or the table's
// defaults when it gives none. A tap selects a row (deselecting the previous one unless multiple
// selection is on) and tells the delegate; a drag that scrolls cancels the tap. A leftward swipe
// on an editable row with the delete style slides it aside to show a delete button, whose tap
// asks the data source to commit the deletion; any other touch puts the row back. While editing
// with multiple selection, rows that carry selection-mark pictures show them (TableViewCell).
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TableViewHeaderFooterView.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kit::ui {

class Control;
class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewSeparatorStyle { None, SingleLine };
// How inserted and deleted rows come and go: at once, or fading while the rows around them
// slide to their new places.
enum class TableViewRowAnimation { None, Fade, Automatic };

class TableViewDataSource : public kit::WeaklyReferable {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) = 0;
    virtual QString titleForHeaderInSection(TableView&, int) { return {}; }
    virtual QString titleForFooterInSection(TableView&, int) { return {}; }
    virtual bool canEditRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    // Rows offer swipe-to-delete only when the data source commits edits (answers true here),
    // as the platform offers it only to data sources that implement the commit.
    virtual bool commitsEditingStyle(TableView&) { return false; }
};

// Height answers are optional: no answer (nullopt) means the table's own default.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return {}; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return {}; }
    virtual std::optional<double> heightForFooterInSection(TableView&, int) { return {}; }
    virtual ViewPtr viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual ViewPtr viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, IndexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual QString titleForDeleteConfirmationButton(TableView&, IndexPath) {
        return QStringLiteral("删除");
    }
};

class TableView : public ScrollView {
public:
    explicit TableView(const QRectF& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return m_style; }
    // Both are held weakly: once the object is destroyed the table has none (no rows, no
    // callbacks), as when a screen goes before its table.
    TableViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* tableDelegate() const { return m_delegate.get(); }
    void setDelegate(TableViewDelegate* delegate); // also the scroll delegate

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_footerHeight; }
    void setSectionFooterHeight(double height);
    ViewPtr tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(ViewPtr view);
    ViewPtr tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(ViewPtr view);
    TableViewSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewSeparatorStyle style);
    void setSeparatorColor(const QColor& color);
    void setSeparatorInsetLeft(double inset);

    // Cells by identifier: registered factories make new ones when the pool is empty.
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
    void registerCell(const QString& identifier, CellFactory factory);
    // A pooled cell, or nullptr when there is none (and nothing is registered).
    std::shared_ptr<TableViewCell> dequeueReusableCell(const QString& identifier);
    // A pooled or new cell; a registered factory is required.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const QString& identifier, IndexPath);
    template <class T> void registerClass(const QString& identifier) {
        registerCell(identifier, [identifier] { return std::make_shared<T>(identifier); });
    }

    // Section header and footer views by identifier, pooled like cells. A registered factory is
    // required; an unregistered identifier is a programming error.
    using HeaderFooterFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>()>;
    void registerHeaderFooterView(const QString& identifier, HeaderFooterFactory factory);
    template <class T> void registerHeaderFooterClass(const QString& identifier) {
        registerHeaderFooterView(identifier, [] { return std::make_shared<T>(); });
    }
    std::shared_ptr<TableViewHeaderFooterView>
    dequeueReusableHeaderFooterView(const QString& identifier);
    // How many header and footer views the table has made (pool misses), for tests of reuse.
    int headerFootersCreated() const { return m_headerFootersCreated; }

    void reloadData();
    void reloadSections(const std::set<int>& sections);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows);
    // The data source already holds the change. Inserted rows are index paths after the
    // change, deleted ones before it. Cells of the other rows stay, and so does the selection:
    // a selected row that moves stays selected at its new place; a deleted one is deselected.
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& rows,
                                TableViewRowAnimation animation = TableViewRowAnimation::None);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows,
                                TableViewRowAnimation animation = TableViewRowAnimation::None);
    // Asks every row height again and slides the rows to their new places, selection kept.
    void beginUpdates() {}
    void endUpdates();

    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    QRectF rectForRowAtIndexPath(IndexPath indexPath) const;
    QRectF rectForSection(int section) const;
    QRectF rectForHeaderInSection(int section) const;
    QRectF rectForFooterInSection(int section) const;
    IndexPath indexPathForRowAtPoint(const QPointF& point) const; // kNoIndexPath when none
    IndexPath indexPathForCell(const TableViewCell* cell) const;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const; // on screen
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    ViewPtr headerViewForSection(int section) const; // on screen
    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position,
                                bool animated);

    // Selection. The programmatic calls do not tell the delegate.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultiple = allows; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionEditing = allows; }
    void setAllowsMultipleSelectionDuringEditing(bool allows) { m_allowsMultipleEditing = allows; }
    void selectRowAtIndexPath(IndexPath indexPath, bool animated,
                              TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);
    // The row showing its delete button after a swipe, or kNoIndexPath.
    IndexPath swipedRow() const { return m_swipedRow; }
    View* deleteConfirmationButton() const;
    void hideDeleteConfirmation();

    // How many cells the table has created through factories (pool misses), for tests and
    // benchmarks of reuse.
    int cellsCreated() const { return m_cellsCreated; }

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

private:
    struct Section {
        double top = 0;
        double header = 0;
        double footer = 0;
        std::vector<double> rowTops; // rows + 1 entries: row i spans rowTops[i]..rowTops[i+1]
        double bottom() const { return rowTops.back() + footer; }
        int rows() const { return int(rowTops.size()) - 1; }
    };
    void rebuild();
    void ensureModel() const;
    void tile();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void dropVisibleCells(const std::function<bool(IndexPath)>& which);
    void dropSupplementary();
    void recycleSupplementary(const ViewPtr& view);
    void userSelect(IndexPath indexPath);
    ViewPtr makeHeaderFooter(int section, bool footer);
    QRectF pinnedHeaderRect(int section) const;
    void applySeparator(TableViewCell& cell, IndexPath indexPath) const;
    // A row's cell frame: the row less the cell's gap below it.
    static QRectF cellFrame(const TableViewCell& cell, const QRectF& row);
    void swiped(GestureRecognizer& recognizer);
    void changeRows(const std::vector<IndexPath>& rows, bool insert,
                    TableViewRowAnimation animation);
    void animateToNewLayout();
    static constexpr double kDeleteButtonWidth = 74;
    static constexpr double kRowAnimationSeconds = 0.3;

    TableViewStyle m_style;
    kit::WeakReference<TableViewDataSource> m_dataSource;
    kit::WeakReference<TableViewDelegate> m_delegate;
    double m_rowHeight = 44;
    double m_headerHeight;
    double m_footerHeight;
    ViewPtr m_tableHeader;
    ViewPtr m_tableFooter;
    TableViewSeparatorStyle m_separatorStyle = TableViewSeparatorStyle::SingleLine;
    QColor m_separatorColor{0xc8, 0xc7, 0xcc};
    double m_separatorInset = 15;
    mutable bool m_modelDirty = true;
    mutable std::vector<Section> m_sections;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visible;
    std::map<int, ViewPtr> m_headers;
    std::map<int, ViewPtr> m_footers;
    std::map<QString, std::vector<std::shared_ptr<TableViewCell>>> m_pool;
    std::map<QString, CellFactory> m_factories;
    std::map<QString, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> m_headerFooterPool;
    std::map<QString, HeaderFooterFactory> m_headerFooterFactories;
    int m_headerFootersCreated = 0;
    std::set<IndexPath> m_selected;
    std::set<IndexPath> m_fadingIn; // inserted rows whose new cells fade in
    bool m_allowsSelection = true;
    bool m_allowsMultiple = false;
    bool m_allowsSelectionEditing = false;
    bool m_allowsMultipleEditing = false;
    bool m_editing = false;
    IndexPath m_touchRow = kNoIndexPath;
    QPointF m_touchStart;
    int m_cellsCreated = 0;
    std::shared_ptr<GestureRecognizer> m_swipe;
    IndexPath m_swipedRow = kNoIndexPath;
    std::shared_ptr<Control> m_deleteButton;
};

} // namespace kit::ui
