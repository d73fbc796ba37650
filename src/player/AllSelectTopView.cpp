// AllSelectTopView: see AllSelectTopView.h.
#include "player/AllSelectTopView.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Fonts.h"
#include "player/AllTopSelectCollectionViewCell.h"

#include <QFontMetricsF>

#include <cmath>

using kit::ui::IndexPath;

// Runs a horizontal strip of titles, acting as data source and delegate of the inner collection
// view. Which tab is marked is kept as that collection's selection, while `m_curIndex` records the
// current position. The index changes either from code, through setCurIndex(), or by a tap, which
// is also reported to the delegate. Titles must be set before setCurIndex(), because with an empty
// list it stores the index and does nothing else.
AllSelectTopView::AllSelectTopView(const QRectF& frame) : kit::ui::View(frame) {
    kit::ui::CollectionViewFlowLayout layout;
    layout.scrollDirection = kit::ui::ScrollDirection::Horizontal;
    layout.minimumInteritemSpacing = 20;
    m_collectionView =
        std::make_shared<kit::ui::CollectionView>(QRectF(0, 0, frame.width(), kHeight), layout);
    m_collectionView->setContentInset({0, 14, 0, 0});
    // With the left inset of 14, the strip's resting start is at -14; an offset of 0 would put the
    // first tab flush against the left edge.
    m_collectionView->setContentOffset(QPointF(-14, 0));
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->registerClass<AllTopSelectCollectionViewCell>(
        AllTopSelectCollectionViewCell::kReuseIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    addSubview(m_collectionView);
}

AllSelectTopView::~AllSelectTopView() {
    if (m_markTimer)
        m_markTimer->cancel();
    // The collection is shared and could outlive the strip, so its plain pointers back to the
    // strip are cleared.
    m_collectionView->setDataSource(nullptr);
    m_collectionView->setDelegate(nullptr);
}

void AllSelectTopView::setDataArray(const QStringList& titles) {
    m_dataArray = titles;
    m_collectionView->reloadData();
}

void AllSelectTopView::setCurIndex(qint64 index) {
    m_curIndex = index;
    if (m_dataArray.isEmpty())
        return;
    const IndexPath ip{0, int(index)};
    m_collectionView->scrollToItemAtIndexPath(ip, kit::ui::CollectionViewScrollPosition::None,
                                              true);
    // Two steps are needed: this one empties the collection's own selection, and the next resets
    // the look of the cells on screen.
    for (IndexPath selected : m_collectionView->indexPathsForSelectedItems())
        m_collectionView->deselectItemAtIndexPath(selected, false);
    for (const auto& cell : m_collectionView->visibleCells())
        cell->setSelected(false);
    // When calls follow each other quickly, only the last tab may be marked; an earlier timer
    // would mark a second one.
    if (m_markTimer)
        m_markTimer->cancel();
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_markTimer = kit::OneShot::after(100, kit::mainQueue(), [weak, ip] {
        auto self = std::static_pointer_cast<AllSelectTopView>(weak.lock());
        // The titles can change during the delay, so the row is checked when the timer fires. If
        // tab 3 was asked for and only 2 titles remain, nothing is marked.
        if (!self || ip.row >= self->m_dataArray.size())
            return;
        // Selecting keeps the mark when the tab scrolls away and back.
        self->m_collectionView->selectItemAtIndexPath(ip, false,
                                                      kit::ui::CollectionViewScrollPosition::None);
    });
}

// The font comes from the tab cell's own constants, so the title is measured as it is drawn. The
// metrics are built on the first call and reused. Rounding up, say from 41.2 to 42, keeps the
// title from being cut by a fraction.
double AllSelectTopView::tabWidth(const QString& title) {
    // Main thread only, as the strip.
    static const QFontMetricsF metrics(kit::ui::Fonts::named(
        AllTopSelectCollectionViewCell::kFontName, AllTopSelectCollectionViewCell::kFontSize));
    return std::ceil(metrics.horizontalAdvance(title));
}

int AllSelectTopView::numberOfItemsInSection(kit::ui::CollectionView&, int) {
    return int(m_dataArray.size());
}

std::shared_ptr<kit::ui::CollectionViewCell>
AllSelectTopView::cellForItemAtIndexPath(kit::ui::CollectionView& view, IndexPath ip) {
    auto cell = std::static_pointer_cast<AllTopSelectCollectionViewCell>(
        view.dequeueReusableCell(AllTopSelectCollectionViewCell::kReuseIdentifier, ip));
    // value() gives an empty string for a row outside the list, where indexing would be an error.
    cell->setShowTitle(m_dataArray.value(ip.row));
    return cell;
}

std::optional<QSizeF> AllSelectTopView::sizeForItemAtIndexPath(kit::ui::CollectionView&,
                                                               IndexPath ip) {
    // Each tab is as high as the strip, which leaves room for a single row.
    return QSizeF(tabWidth(m_dataArray.value(ip.row)), kHeight);
}

void AllSelectTopView::didSelectItemAtIndexPath(kit::ui::CollectionView&, IndexPath ip) {
    // The collection has already marked the tapped tab and unmarked the others.
    m_curIndex = ip.row;
    // The index is stored before the report, so a delegate that reads curIndex() gets the new tab.
    if (m_delegate)
        m_delegate->allSelectTopChangedCurIndex(ip.row);
}
