// TableView: see TableView.h.
#include "kit/ui/TableView.h"

#include "kit/core/ProgrammingError.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TableViewHeaderFooterView.h"

#include <QDebug>

#include <algorithm>

namespace kit::ui {

namespace {
// Lays out a scrolling list of sections and rows and asks for cells just for the rows in view.
// rebuild gets counts and heights from the data source and delegate and stores running tops in
// m_sections; tile compares these with the visible bounds, returns cells that left to m_pool and
// requests missing ones. Reloads and row changes rebuild the model first, then tile inside an
// animation or at the next layout. Touches find their row through the same model, and a left swipe
// uncovers a delete button. The data source must already hold the new rows when a change is
// announced.
constexpr double kPlainTitleHeight = 28;
constexpr double kGroupedTitleHeight = 38;
constexpr double kGroupedGap = 18; // a grouped section's header or footer with nothing in it
} // namespace

// The style picks the starting title heights, which rebuild uses for a titled section when the
// delegate gives no height; the section height setters replace them.
TableView::TableView(const QRectF& frame, TableViewStyle style)
    : ScrollView(frame), m_style(style),
      m_headerHeight(style == TableViewStyle::Plain ? kPlainTitleHeight : kGroupedTitleHeight),
      m_footerHeight(style == TableViewStyle::Plain ? kPlainTitleHeight : kGroupedTitleHeight) {
    setBackgroundColor(style == TableViewStyle::Plain ? QColor(Qt::white)
                                                      : QColor(0xef, 0xef, 0xf4));
    setAlwaysBounceVertical(true);
    auto swipe =
        std::make_shared<SwipeGestureRecognizer>([this](GestureRecognizer& r) { swiped(r); });
    swipe->setDirection(SwipeGestureRecognizer::Left);
    m_swipe = swipe;
    addGestureRecognizer(m_swipe);
}

TableView::~TableView() = default;

// A button that has been taken out of the view tree counts as none.
View* TableView::deleteConfirmationButton() const {
    return m_deleteButton && m_deleteButton->superview() ? m_deleteButton.get() : nullptr;
}

void TableView::swiped(GestureRecognizer& recognizer) {
    // The swipe is ignored in editing mode and when the data source does not commit edits, as the
    // button would then have nothing to do.
    if (recognizer.state() != GestureState::Recognized || m_editing || !dataSource() ||
        !dataSource()->commitsEditingStyle(*this))
        return;
    const IndexPath ip = indexPathForRowAtPoint(recognizer.locationInView(this));
    if (!ip.isValid() || !dataSource()->canEditRowAtIndexPath(*this, ip))
        return;
    // Without a delegate the style is Delete, so canEditRowAtIndexPath alone decides.
    const auto style = tableDelegate() ? tableDelegate()->editingStyleForRowAtIndexPath(*this, ip)
                                       : TableViewCellEditingStyle::Delete;
    if (style != TableViewCellEditingStyle::Delete)
        return;
    // Closes an earlier swiped row first, so one row at most is open and m_swipedRow and
    // m_deleteButton describe the same row.
    hideDeleteConfirmation();
    auto cell = cellForRowAtIndexPath(ip);
    if (!cell)
        return;
    m_swipedRow = ip;
    const QRectF row = rectForRowAtIndexPath(ip);
    // The button covers the right end of the row, exactly the strip that the cell uncovers when it
    // moves left by kDeleteButtonWidth.
    auto button = std::make_shared<Button>(
        QRectF(row.right() - kDeleteButtonWidth, row.top(), kDeleteButtonWidth, row.height()));
    button->setBackgroundColor(QColor(0xff, 0x3b, 0x30));
    button->setTitle(tableDelegate() ? tableDelegate()->titleForDeleteConfirmationButton(*this, ip)
                                     : QStringLiteral("删除"));
    button->setTitleColor(Qt::white);
    button->setFont(Fonts::system(17));
    button->addTarget(ControlEvent::TouchUpInside, [this](Control&) {
        // The path is copied because hideDeleteConfirmation resets m_swipedRow. The row is closed
        // before the commit, which may delete it and shift the paths of others.
        const IndexPath swiped = m_swipedRow;
        hideDeleteConfirmation();
        if (swiped.isValid() && dataSource())
            dataSource()->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, swiped);
    });
    m_deleteButton = button;
    // Placed under the cell, so the button shows through the cell's shift and not over its
    // content.
    insertSubviewBelow(button, cell.get());
    cell->setTransform(View::translation(-kDeleteButtonWidth, 0));
}

void TableView::hideDeleteConfirmation() {
    // The cell may have scrolled away in the meantime; enqueue has then already reset its
    // transform.
    if (m_swipedRow.isValid())
        if (auto cell = cellForRowAtIndexPath(m_swipedRow))
            cell->setTransform(QTransform());
    m_swipedRow = kNoIndexPath;
    if (m_deleteButton) {
        auto keep = m_deleteButton; // may be running its own action
        keep->removeFromSuperview();
        m_deleteButton.reset();
    }
}

void TableView::setDataSource(TableViewDataSource* dataSource) {
    m_dataSource = dataSource;
    reloadData();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    m_delegate = delegate;
    // The same object also serves as the scroll view's delegate, so both pointers are set
    // together.
    ScrollView::setDelegate(delegate);
    reloadData();
}

void TableView::setRowHeight(double height) {
    m_rowHeight = height;
    reloadData();
}
void TableView::setSectionHeaderHeight(double height) {
    m_headerHeight = height;
    reloadData();
}
void TableView::setSectionFooterHeight(double height) {
    m_footerHeight = height;
    reloadData();
}

// The view's own height counts: rebuild keeps it, sets the width to the table's and starts section
// 0 below it, at y 120 for a view 120 high. A later change of that height takes effect at the next
// rebuild.
void TableView::setTableHeaderView(ViewPtr view) {
    if (m_tableHeader)
        m_tableHeader->removeFromSuperview();
    m_tableHeader = std::move(view);
    if (m_tableHeader)
        insertSubview(m_tableHeader, 0);
    reloadData();
}

// Placed by rebuild below the last section, adding its own height to the content.
void TableView::setTableFooterView(ViewPtr view) {
    if (m_tableFooter)
        m_tableFooter->removeFromSuperview();
    m_tableFooter = std::move(view);
    if (m_tableFooter)
        insertSubview(m_tableFooter, 0);
    reloadData();
}

void TableView::setSeparatorStyle(TableViewSeparatorStyle style) {
    // Separators take no part in the heights, so a layout is enough: tile applies the style,
    // colour and inset to the visible cells again.
    m_separatorStyle = style;
    setNeedsLayout();
}
void TableView::setSeparatorColor(const QColor& color) {
    m_separatorColor = color;
    setNeedsLayout();
}
void TableView::setSeparatorInsetLeft(double inset) {
    m_separatorInset = inset;
    setNeedsLayout();
}

// --- cells ---

void TableView::registerCell(const QString& identifier, CellFactory factory) {
    // Registering an identifier again replaces its factory, but cells already pooled under it are
    // still handed out first.
    m_factories[identifier] = std::move(factory);
}

// Takes the cell pooled last, or else has the factory make one, and returns null for an identifier
// without a factory. prepareForReuse runs for pooled cells and not for new ones.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const QString& identifier) {
    auto& pool = m_pool[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = m_factories.find(identifier);
    if (it == m_factories.end())
        return nullptr;
    ++m_cellsCreated;
    return it->second();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const QString& identifier,
                                                              IndexPath indexPath) {
    auto cell = dequeueReusableCell(identifier);
    if (!cell) {
        // The platform stops the program here; a silently blank row would hide the mistake.
        kit::reportProgrammingError(
            QStringLiteral("TableView: no cell registered for \"%1\"").arg(identifier));
        cell = std::make_shared<TableViewCell>(identifier);
    }
    // The cell has its row's size before the data source configures it.
    const QRectF row = rectForRowAtIndexPath(indexPath);
    // A path outside the model gives an empty rect, and the cell then keeps the frame it has.
    if (!row.isEmpty())
        cell->setFrame(cellFrame(*cell, row));
    return cell;
}

// Undoes what fading, swiping and touching left on the cell, so the next row does not inherit it.
// The alpha is set without animation because tile can drop cells from inside an animation block.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    Animator::performWithoutAnimation([&] { cell->setAlpha(1); }); // a deleted row faded out
    cell->setTransform(QTransform()); // a row slid aside by a swipe comes back straight
    cell->setHighlighted(false);
    // A cell with no identifier is not pooled and goes away with its last owner.
    if (!cell->reuseIdentifier().isEmpty())
        m_pool[cell->reuseIdentifier()].push_back(cell);
}

void TableView::dropVisibleCells(const std::function<bool(IndexPath)>& which) {
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (which(it->first)) {
            // The cell and path are copied before erase destroys the map entry. By the time the
            // delegate hears of it, the cell is out of m_visible and back in its pool.
            auto cell = it->second;
            const IndexPath ip = it->first;
            it = m_visible.erase(it);
            enqueue(cell);
            if (tableDelegate())
                tableDelegate()->didEndDisplayingCell(*this, *cell, ip);
        } else {
            ++it;
        }
    }
}

// Empties both maps, since titles and section numbers may have changed; the next tile makes the
// views in sight again, drawing on the pool.
void TableView::dropSupplementary() {
    for (auto* map : {&m_headers, &m_footers}) {
        for (auto& [section, view] : *map)
            recycleSupplementary(view);
        map->clear();
    }
}

void TableView::recycleSupplementary(const ViewPtr& view) {
    view->removeFromSuperview();
    // Just TableViewHeaderFooterView objects with an identifier are kept for reuse; any other view
    // from the delegate is merely removed.
    auto reusable = std::dynamic_pointer_cast<TableViewHeaderFooterView>(view);
    if (reusable && !reusable->reuseIdentifier().isEmpty())
        m_headerFooterPool[reusable->reuseIdentifier()].push_back(reusable);
}

void TableView::registerHeaderFooterView(const QString& identifier, HeaderFooterFactory factory) {
    m_headerFooterFactories[identifier] = std::move(factory);
}

std::shared_ptr<TableViewHeaderFooterView>
TableView::dequeueReusableHeaderFooterView(const QString& identifier) {
    std::shared_ptr<TableViewHeaderFooterView> view;
    auto& pool = m_headerFooterPool[identifier];
    if (!pool.empty()) {
        view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
    } else if (auto it = m_headerFooterFactories.find(identifier);
               it != m_headerFooterFactories.end()) {
        ++m_headerFootersCreated;
        view = it->second();
    } else {
        kit::reportProgrammingError(
            QStringLiteral("TableView: no header or footer view registered for \"%1\"")
                .arg(identifier));
        view = std::make_shared<TableViewHeaderFooterView>();
    }
    // Set on new and fallback views as well, because recycleSupplementary pools by this
    // identifier. A fallback view thus gets pooled too, and a later request can be met from there
    // without another report.
    view->setReuseIdentifier(identifier);
    return view;
}

// --- model ---

void TableView::rebuild() {
    // One running y passes through the table header, the sections and the table footer; its final
    // value is the height of the content.
    m_sections.clear();
    double y = m_tableHeader ? m_tableHeader->bounds().height() : 0;
    if (dataSource()) {
        const int count = std::max(0, dataSource()->numberOfSectionsInTableView(*this));
        const bool grouped = m_style == TableViewStyle::Grouped;
        for (int s = 0; s < count; ++s) {
            Section section;
            section.top = y;
            // A height from the delegate wins, even 0. Otherwise a titled section gets
            // m_headerHeight, an untitled one gets the gap when grouped and nothing when plain.
            auto header = tableDelegate() ? tableDelegate()->heightForHeaderInSection(*this, s)
                                          : std::optional<double>();
            if (!header) {
                const bool titled = !dataSource()->titleForHeaderInSection(*this, s).isEmpty();
                header = titled ? m_headerHeight : (grouped ? kGroupedGap : 0.0);
            }
            section.header = std::max(0.0, *header);
            y += section.header;
            const int rows = std::max(0, dataSource()->numberOfRowsInSection(*this, s));
            section.rowTops.reserve(rows + 1);
            // rowTops holds one entry more than there are rows: two rows of 44 starting at 28 give
            // 28, 72, 116. The last entry is where the footer starts, and front and back exist
            // even for a section without rows.
            section.rowTops.push_back(y);
            for (int r = 0; r < rows; ++r) {
                auto h = tableDelegate() ? tableDelegate()->heightForRowAtIndexPath(*this, {s, r})
                                         : std::optional<double>();
                // Negative heights count as 0, which keeps rowTops in ascending order; the binary
                // searches in tile and indexPathForRowAtPoint depend on that.
                y += std::max(0.0, h.value_or(m_rowHeight));
                section.rowTops.push_back(y);
            }
            auto footer = tableDelegate() ? tableDelegate()->heightForFooterInSection(*this, s)
                                          : std::optional<double>();
            if (!footer) {
                const bool titled = !dataSource()->titleForFooterInSection(*this, s).isEmpty();
                footer = titled ? m_footerHeight : (grouped ? kGroupedGap : 0.0);
            }
            section.footer = std::max(0.0, *footer);
            y += section.footer;
            m_sections.push_back(std::move(section));
        }
    }
    if (m_tableFooter) {
        m_tableFooter->setFrame(QRectF(0, y, bounds().width(), m_tableFooter->bounds().height()));
        y += m_tableFooter->bounds().height();
    }
    if (m_tableHeader)
        m_tableHeader->setFrame(QRectF(0, 0, bounds().width(), m_tableHeader->bounds().height()));
    // Cleared before setContentSize, so a model query made during that call finds the model ready
    // and does not rebuild again.
    m_modelDirty = false;
    setContentSize(QSizeF(bounds().width(), y));
}

// Lets the const queries build the model on first use. The cast is needed because rebuild changes
// the stored sections and the content size.
void TableView::ensureModel() const {
    if (m_modelDirty)
        const_cast<TableView*>(this)->rebuild();
}

void TableView::reloadData() {
    // Runs first, while m_visible still maps the swiped path to its cell.
    hideDeleteConfirmation();
    m_selected.clear();
    // Rebuilt at once, so sizes and counts read right after the call are current, while the cells
    // wait for the next layout. The selection above was cleared without telling the delegate.
    rebuild();
    dropVisibleCells([](IndexPath) { return true; });
    dropSupplementary();
    setNeedsLayout();
}

// Drops cells and selection of the given sections. Other cells stay under their old paths and are
// moved by tile, so this suits changes that leave the numbering of other sections alone.
void TableView::reloadSections(const std::set<int>& sections) {
    rebuild();
    std::erase_if(m_selected, [&](IndexPath ip) { return sections.count(ip.section) > 0; });
    dropVisibleCells([&](IndexPath ip) { return sections.count(ip.section) > 0; });
    dropSupplementary();
    setNeedsLayout();
}

// Unlike reloadSections this keeps the selection: tile passes it on to the replacement cell. Rows
// not listed keep their cells and paths.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows) {
    rebuild();
    const std::set<IndexPath> which(rows.begin(), rows.end());
    dropVisibleCells([&](IndexPath ip) { return which.count(ip) > 0; });
    dropSupplementary();
    setNeedsLayout();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& rows,
                                       TableViewRowAnimation animation) {
    changeRows(rows, true, animation);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows,
                                       TableViewRowAnimation animation) {
    changeRows(rows, false, animation);
}

void TableView::changeRows(const std::vector<IndexPath>& rows, bool insert,
                           TableViewRowAnimation animation) {
    // Must come before the paths shift, as the swiped row is looked up by its old path.
    hideDeleteConfirmation();
    std::map<int, std::vector<int>> bySection;
    for (IndexPath ip : rows)
        bySection[ip.section].push_back(ip.row);
    // Ascending order is required by the insert branch below, where an added row is compared with
    // a position already shifted by the earlier ones.
    for (auto& [section, list] : bySection)
        std::sort(list.begin(), list.end());
    // Where a row before the change is after it; nothing for a deleted row.
    auto moved = [&](IndexPath ip) -> std::optional<IndexPath> {
        auto it = bySection.find(ip.section);
        if (it == bySection.end())
            return ip;
        int row = ip.row;
        if (insert) {
            // Inserted paths are positions after the change: adding 1 and 2 moves old row 1 first
            // to 2, then to 3, while row 0 stays.
            for (int added : it->second)
                if (added <= row)
                    ++row;
        } else {
            // Deleted paths are positions before the change, so they are compared with ip.row and
            // not with the shrinking row: deleting 1 and 3 moves row 4 to 2.
            for (int gone : it->second) {
                if (gone == ip.row)
                    return std::nullopt;
                if (gone < ip.row)
                    --row;
            }
        }
        return IndexPath{ip.section, row};
    };

    // Selections travel with their rows, and a deleted row loses its selection without a call to
    // the delegate.
    std::set<IndexPath> selected;
    for (IndexPath ip : m_selected)
        if (auto to = moved(ip))
            selected.insert(*to);
    m_selected = std::move(selected);

    const bool animated = animation != TableViewRowAnimation::None;
    // Built as a new map because old and new paths overlap while rows shift. Moved cells keep
    // their frames until tile places them.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible;
    for (auto& [ip, cell] : m_visible) {
        if (auto to = moved(ip)) {
            visible[*to] = cell;
            continue;
        }
        if (tableDelegate())
            tableDelegate()->didEndDisplayingCell(*this, *cell, ip);
        if (!animated) {
            enqueue(cell);
            continue;
        }
        // A deleted row fades where it was; its cell goes back to the pool afterwards.
        auto leaving = cell;
        // While it fades, the cell is in neither m_visible nor the pool, so it cannot be handed
        // out for another row; the lambdas keep it alive.
        Animator::animate(
            kRowAnimationSeconds, [leaving] { leaving->setAlpha(0); },
            [this, leaving, alive = std::weak_ptr<View>(shared_from_this())](bool) {
                if (alive.lock())
                    enqueue(leaving);
                else
                    leaving->removeFromSuperview();
            });
    }
    m_visible = std::move(visible);
    // Marks the paths for which tile makes cells transparent at first and then fades them in.
    if (insert && animated)
        m_fadingIn.insert(rows.begin(), rows.end());
    // Asks for the counts again, so the data source must have made the same change before this
    // call.
    rebuild();
    dropSupplementary();
    if (animated)
        animateToNewLayout();
    else
        setNeedsLayout();
}

// Asks for heights and counts again and slides the visible cells to their new places; cells that
// stay in view are not requested anew.
void TableView::endUpdates() {
    hideDeleteConfirmation();
    rebuild();
    animateToNewLayout();
}

void TableView::animateToNewLayout() {
    Animator::animate(kRowAnimationSeconds, [this] { tile(); });
    // Cleared as soon as animate returns, which relies on the block with tile having run by then.
    // Rows scrolled in later therefore appear without a fade.
    m_fadingIn.clear();
}

int TableView::numberOfSections() const {
    ensureModel();
    return int(m_sections.size());
}

// A section outside the model has 0 rows.
int TableView::numberOfRowsInSection(int section) const {
    ensureModel();
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return m_sections[section].rows();
}

// A missing row gives a null rect, which callers test with isNull. A row of height 0 in a table
// with some width is not null, so it counts as existing.
QRectF TableView::rectForRowAtIndexPath(IndexPath ip) const {
    ensureModel();
    if (ip.section < 0 || ip.section >= int(m_sections.size()))
        return {};
    const Section& s = m_sections[ip.section];
    if (ip.row < 0 || ip.row >= s.rows())
        return {};
    return QRectF(0, s.rowTops[ip.row], bounds().width(),
                  s.rowTops[ip.row + 1] - s.rowTops[ip.row]);
}

// Spans the header, the rows and the footer.
QRectF TableView::rectForSection(int section) const {
    ensureModel();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const Section& s = m_sections[section];
    return QRectF(0, s.top, bounds().width(), s.bottom() - s.top);
}

// Gives the header's resting place; where a plain header sticks while scrolling comes from
// pinnedHeaderRect.
QRectF TableView::rectForHeaderInSection(int section) const {
    ensureModel();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const Section& s = m_sections[section];
    return QRectF(0, s.top, bounds().width(), s.header);
}

QRectF TableView::rectForFooterInSection(int section) const {
    ensureModel();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const Section& s = m_sections[section];
    return QRectF(0, s.rowTops.back(), bounds().width(), s.footer);
}

// Takes a point in content coordinates and ignores x. Places in a header, a footer or beyond the
// content give kNoIndexPath.
IndexPath TableView::indexPathForRowAtPoint(const QPointF& point) const {
    ensureModel();
    for (int si = 0; si < int(m_sections.size()); ++si) {
        const Section& s = m_sections[si];
        if (point.y() < s.rowTops.front() || point.y() >= s.rowTops.back())
            continue;
        // Finds the first top beyond the point, and the row is the one before it: with tops 28,
        // 72, 116, a y of 80 gives index 2 and so row 1. A y of 72 is row 1 as well.
        auto it = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), point.y());
        const int row = int(it - s.rowTops.begin()) - 1;
        if (row >= 0 && row < s.rows())
            return {si, row};
    }
    return kNoIndexPath;
}

// Searches the displayed cells, so a pooled cell or one fading out after deletion gives
// kNoIndexPath.
IndexPath TableView::indexPathForCell(const TableViewCell* cell) const {
    for (const auto& [ip, c] : m_visible)
        if (c.get() == cell)
            return ip;
    return kNoIndexPath;
}

// Does not create cells: a row out of sight gives null, and callers in this class check for that.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath ip) const {
    auto it = m_visible.find(ip);
    return it == m_visible.end() ? nullptr : it->second;
}

// Follows the key order of m_visible, as indexPathsForVisibleRows does, so the two lists match
// position by position.
std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [ip, cell] : m_visible)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> rows;
    for (const auto& [ip, cell] : m_visible)
        rows.push_back(ip);
    return rows;
}

ViewPtr TableView::headerViewForSection(int section) const {
    auto it = m_headers.find(section);
    return it == m_headers.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, TableViewScrollPosition position,
                                       bool animated) {
    const QRectF row = rectForRowAtIndexPath(ip);
    // Past this check the model is built and ip.section is valid, so m_sections can be indexed
    // directly below.
    if (row.isNull())
        return;
    const QRectF visible = bounds();
    // A pinned header covers the top of a plain section.
    const double pinned = m_style == TableViewStyle::Plain ? m_sections[ip.section].header : 0;
    // Starting from the current top means that None leaves a fully visible row where it is.
    double y = visible.top();
    switch (position) {
    case TableViewScrollPosition::Top:
        y = row.top() - pinned;
        break;
    case TableViewScrollPosition::Middle:
        y = row.center().y() - visible.height() / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = row.bottom() - visible.height();
        break;
    case TableViewScrollPosition::None:
        // Moves by the least amount. With 100 to 500 visible and a pinned header of 28, a row at
        // 110 scrolls to 82, clear of the header, and a row ending at 524 scrolls to 124.
        if (row.top() - pinned < visible.top())
            y = row.top() - pinned;
        else if (row.bottom() > visible.bottom())
            y = row.bottom() - visible.height();
        break;
    }
    // Near either end of the content the row may miss the requested position, as the offset stays
    // within the scroll range.
    y = std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y());
    setContentOffset(QPointF(contentOffset().x(), y), animated);
}

// --- selection ---

void TableView::selectRowAtIndexPath(IndexPath ip, bool animated,
                                     TableViewScrollPosition position) {
    // Selecting from code ignores the allowsSelection flags and does not report to the delegate;
    // userSelect does both for taps.
    if (rectForRowAtIndexPath(ip).isNull())
        return;
    const bool multiple = m_editing ? m_allowsMultipleEditing : m_allowsMultiple;
    if (!multiple) {
        // Loops over a copy because deselectRowAtIndexPath erases from m_selected.
        for (IndexPath old : std::set(m_selected))
            if (old != ip)
                deselectRowAtIndexPath(old, animated);
    }
    // Recorded even when the row has no cell; tile gives the cell its selected look once it comes
    // into view.
    m_selected.insert(ip);
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(ip, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool animated) {
    m_selected.erase(ip);
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(false, animated);
}

// With several rows selected this is the first in path order, not the one selected last.
std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (m_selected.empty())
        return std::nullopt;
    return *m_selected.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return {m_selected.begin(), m_selected.end()};
}

void TableView::setEditing(bool editing, bool animated) {
    if (m_editing == editing)
        return;
    m_editing = editing;
    // Selections made in one mode do not carry over to the other.
    for (IndexPath ip : std::set(m_selected))
        deselectRowAtIndexPath(ip, false);
    // Covers the cells on display; those made later get the mode from tile.
    for (auto& [ip, cell] : m_visible) {
        cell->setEditing(editing, animated);
        cell->setMultipleSelectionEditing(editing && m_allowsMultipleEditing);
    }
}

// Leaves rowGap free at the bottom of the row: a row of 60 with a gap of 8 gives a cell of 52. The
// min stops a gap larger than the row from making the height negative.
QRectF TableView::cellFrame(const TableViewCell& cell, const QRectF& row) {
    return row.adjusted(0, 0, 0, -std::min(cell.rowGap(), row.height()));
}

void TableView::userSelect(IndexPath ip) {
    // In editing mode, allowing multiple selection is enough to allow a tap to select.
    const bool allowed =
        m_editing ? m_allowsSelectionEditing || m_allowsMultipleEditing : m_allowsSelection;
    if (!allowed)
        return;
    const bool multiple = m_editing ? m_allowsMultipleEditing : m_allowsMultiple;
    // A second tap deselects in multiple mode alone; in single mode it falls through and reports
    // the selection again.
    if (multiple && m_selected.count(ip)) {
        deselectRowAtIndexPath(ip, false);
        if (tableDelegate())
            tableDelegate()->didDeselectRowAtIndexPath(*this, ip);
        return;
    }
    if (!multiple) {
        // The copy also protects the loop from a delegate that changes the selection in its
        // callback. Deselections are reported before the new selection.
        for (IndexPath old : std::set(m_selected)) {
            if (old == ip)
                continue;
            deselectRowAtIndexPath(old, false);
            if (tableDelegate())
                tableDelegate()->didDeselectRowAtIndexPath(*this, old);
        }
    }
    // The set and the cell are updated before the delegate is told, so it sees the finished state
    // and can deselect the row right there.
    m_selected.insert(ip);
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(true, false);
    if (tableDelegate())
        tableDelegate()->didSelectRowAtIndexPath(*this, ip);
}

// --- touches: the table, not the responder chain above it, handles taps on rows ---

void TableView::touchesBegan(const Touch& touch) {
    // A touch that halts a moving table is used up by that and picks no row.
    if (stopDecelerationOnTouch()) {
        m_touchRow = kNoIndexPath;
        return;
    }
    // While a row is swiped open, a touch on the table just closes it.
    if (m_swipedRow.isValid()) {
        hideDeleteConfirmation();
        m_touchRow = kNoIndexPath;
        return;
    }
    m_touchStart = touch.locationIn(this);
    m_touchRow = indexPathForRowAtPoint(m_touchStart);
    if (!m_touchRow.isValid())
        return;
    if (tableDelegate() && !tableDelegate()->shouldHighlightRowAtIndexPath(*this, m_touchRow))
        return;
    if (auto cell = cellForRowAtIndexPath(m_touchRow))
        cell->setHighlighted(true);
}

void TableView::touchesMoved(const Touch&) {}

void TableView::touchesEnded(const Touch& touch) {
    const IndexPath ip = m_touchRow;
    if (!ip.isValid())
        return;
    // Reset before userSelect, so code called by the delegate finds no touch in progress.
    m_touchRow = kNoIndexPath;
    if (!ip.isValid())
        return;
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setHighlighted(false);
    // The finger must lift over the row it went down on; elsewhere the highlight goes and nothing
    // is selected.
    if (indexPathForRowAtPoint(touch.locationIn(this)) == ip)
        userSelect(ip);
}

void TableView::touchesCancelled(const Touch&) {
    // Takes the highlight back without selecting.
    if (m_touchRow.isValid())
        if (auto cell = cellForRowAtIndexPath(m_touchRow))
            cell->setHighlighted(false);
    m_touchRow = kNoIndexPath;
}

// --- tiling ---

ViewPtr TableView::makeHeaderFooter(int section, bool footer) {
    // A view from the delegate comes first, then a standard view for a title from the data source.
    // Null means that the section shows nothing there, though its height stays reserved.
    ViewPtr view;
    if (tableDelegate())
        view = footer ? tableDelegate()->viewForFooterInSection(*this, section)
                      : tableDelegate()->viewForHeaderInSection(*this, section);
    if (view || !dataSource())
        return view;
    const QString title = footer ? dataSource()->titleForFooterInSection(*this, section)
                                 : dataSource()->titleForHeaderInSection(*this, section);
    if (title.isEmpty())
        return nullptr;
    // The table's own title views are pooled under identifiers of their own.
    const QString identifier =
        footer ? QStringLiteral("velmora.table.footer") : QStringLiteral("velmora.table.header");
    // Registered on first use, as the factory needs this table's style; the factories are members,
    // so tables of different styles do not share them.
    if (!m_headerFooterFactories.count(identifier)) {
        const bool grouped = m_style == TableViewStyle::Grouped;
        registerHeaderFooterView(identifier, [grouped, footer] {
            return std::make_shared<TableViewHeaderFooterView>(grouped, footer);
        });
    }
    auto standard = dequeueReusableHeaderFooterView(identifier);
    standard->textLabel().setText(title);
    return standard;
}

QRectF TableView::pinnedHeaderRect(int section) const {
    const Section& s = m_sections[section];
    QRectF r(0, s.top, bounds().width(), s.header);
    if (m_style == TableViewStyle::Plain) {
        // A plain header sticks to the top edge until the end of its section pushes it off.
        const double visibleTop = contentOffset().y() + contentInset().top;
        // For a section at 100 with a header of 28 and rows ending at 500, a visible top of 300
        // puts the header at 300. At 490 it is held to 472, so it slides out with the last row
        // instead of covering the next section.
        const double y = std::min(std::max(s.top, visibleTop), s.rowTops.back() - s.header);
        r.moveTop(std::max(s.top, y));
    }
    return r;
}

void TableView::applySeparator(TableViewCell& cell, IndexPath ip) const {
    const bool last = ip.row == m_sections[ip.section].rows() - 1;
    // A grouped section has no line under its last row; in a plain one that line starts at the
    // left edge, without the inset.
    const bool show = m_separatorStyle == TableViewSeparatorStyle::SingleLine &&
                      !(last && m_style == TableViewStyle::Grouped);
    cell.setSeparator(show, m_separatorColor,
                      last && m_style == TableViewStyle::Plain ? 0 : m_separatorInset);
}

// Works in three steps: collect the rows, headers and footers that meet the visible bounds, drop
// the cells no longer wanted, then place or request the rest. It may run inside an animation
// block, where changed frames slide.
void TableView::tile() {
    ensureModel();
    const QRectF visible = bounds();
    const double width = visible.width();
    const bool multipleEditing = m_editing && m_allowsMultipleEditing;
    std::set<IndexPath> wanted;
    std::set<int> wantedHeaders, wantedFooters;
    for (int si = 0; si < int(m_sections.size()); ++si) {
        const Section& s = m_sections[si];
        // Touching edges do not count as overlap, so a section that ends exactly at the visible
        // top is skipped.
        if (s.bottom() <= visible.top() || s.top >= visible.bottom())
            continue;
        // Wanted for a section in view even when its own place has scrolled away, because a plain
        // header sticks to the top.
        if (s.header > 0)
            wantedHeaders.insert(si);
        if (s.footer > 0 && s.rowTops.back() < visible.bottom() && s.bottom() > visible.top())
            wantedFooters.insert(si);
        // Starts at the row containing the visible top: with tops 28, 72, 116 and a top of 90 this
        // is row 1. The max covers a top that lies in the header, before the first row.
        auto first = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), visible.top());
        int row = std::max(0, int(first - s.rowTops.begin()) - 1);
        // Rows of height 0 are passed over and get no cell.
        for (; row < s.rows() && s.rowTops[row] < visible.bottom(); ++row)
            if (s.rowTops[row + 1] > s.rowTops[row])
                wanted.insert({si, row});
    }
    // Dropping comes before requesting, so cells that left at one end are in the pool for rows
    // coming in at the other.
    dropVisibleCells([&](IndexPath ip) { return !wanted.count(ip); });
    for (IndexPath ip : wanted) {
        auto it = m_visible.find(ip);
        std::shared_ptr<TableViewCell> cell;
        const Section& s = m_sections[ip.section];
        const QRectF frame(0, s.rowTops[ip.row], width, s.rowTops[ip.row + 1] - s.rowTops[ip.row]);
        // A cell already on display is placed again without asking the data source, so changed
        // content needs one of the reload methods.
        if (it != m_visible.end()) {
            cell = it->second;
            cell->setSelected(m_selected.count(ip) > 0);
            cell->setMultipleSelectionEditing(multipleEditing);
            cell->setFrame(cellFrame(*cell, frame)); // slides when rows moved above it
        } else {
            if (!dataSource())
                break;
            // A new cell starts at its place; only an inserted row fades in.
            const bool fadeIn = m_fadingIn.count(ip) > 0;
            Animator::performWithoutAnimation([&] {
                cell = dataSource()->cellForRowAtIndexPath(*this, ip);
                if (!cell)
                    return;
                cell->setSelected(m_selected.count(ip) > 0);
                cell->setEditing(m_editing);
                cell->setMultipleSelectionEditing(multipleEditing);
                cell->setFrame(cellFrame(*cell, frame));
                if (fadeIn)
                    cell->setAlpha(0);
            });
            // A row without a cell stays blank and is asked for again at the next tile, as it is
            // not entered in m_visible.
            if (!cell)
                continue;
            m_visible[ip] = cell;
            // Inserted near the back, so that a new cell does not cover headers and footers
            // already in place.
            insertSubview(cell, m_tableHeader ? 1 : 0);
            if (tableDelegate())
                tableDelegate()->willDisplayCell(*this, *cell, ip);
            // Set outside performWithoutAnimation, so the surrounding animation takes the alpha
            // from 0 to 1.
            if (fadeIn)
                cell->setAlpha(1);
        }
        // Repeated for cells that stayed, because an insertion or deletion can change which row is
        // the last.
        applySeparator(*cell, ip);
    }
    // Recycles views of sections no longer wanted before making new ones, so they can be reused at
    // once, then sets the frames of all wanted ones, as pinned headers move with every scroll.
    auto place = [&](std::map<int, ViewPtr>& map, const std::set<int>& wantedSet, bool footer) {
        for (auto it = map.begin(); it != map.end();) {
            if (!wantedSet.count(it->first)) {
                recycleSupplementary(it->second);
                it = map.erase(it);
            } else {
                ++it;
            }
        }
        for (int si : wantedSet) {
            auto it = map.find(si);
            if (it == map.end()) {
                ViewPtr view = makeHeaderFooter(si, footer);
                // No entry is made for a section without a view, so it is asked for again at the
                // next tile.
                if (!view)
                    continue;
                it = map.emplace(si, view).first;
            }
            const Section& s = m_sections[si];
            it->second->setFrame(footer ? QRectF(0, s.rowTops.back(), width, s.footer)
                                        : pinnedHeaderRect(si));
            addSubview(it->second); // above the cells
        }
    };
    // Footers go first: the headers are added after them and so lie on top when a pinned header
    // meets a footer.
    place(m_footers, wantedFooters, true);
    place(m_headers, wantedHeaders, false);
}

void TableView::layoutSubviews() {
    // The stored frames and the content size depend on the width, and heights from the delegate
    // may too, so a new width rebuilds the model. Plain scrolling skips that and goes straight to
    // tile.
    if (m_modelDirty || contentSize().width() != bounds().width())
        rebuild();
    tile();
    ScrollView::layoutSubviews();
}

} // namespace kit::ui
