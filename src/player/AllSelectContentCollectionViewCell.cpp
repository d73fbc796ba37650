// AllSelectContentCollectionViewCell: see AllSelectContentCollectionViewCell.h.
#include "player/AllSelectContentCollectionViewCell.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "player/SelectionsCollectionViewCell.h"
#include "util/ListItem.h"

using kit::ui::IndexPath;

// Shows the episodes it is given in an inner grid, for which the cell itself is data source and
// delegate. The mark lives in the `select` flags of the shared episode objects, and configure()
// copies it to the grid's cells. setDataArray() has to come before setCurPlayTitleIndex(), which
// marks only episodes already stored. A tap moves the flag to the tapped episode and hands that
// episode to the delegate.
AllSelectContentCollectionViewCell::AllSelectContentCollectionViewCell(
    const QString& reuseIdentifier)
    : kit::ui::CollectionViewCell(reuseIdentifier) {
    setBackgroundColor(Qt::white);
    kit::ui::CollectionViewFlowLayout layout;
    layout.minimumLineSpacing = 9;
    layout.minimumInteritemSpacing = 5;
    // The width 0 is only a start value: layoutSubviews() sets the real one once the cell has a
    // size.
    layout.itemSize = QSizeF(0, 54);
    m_collectionView = std::make_shared<kit::ui::CollectionView>(QRectF(), layout);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->setShowsVerticalScrollIndicator(false);
    m_collectionView->registerClass<SelectionsCollectionViewCell>(
        SelectionsCollectionViewCell::kReuseIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    contentView().addSubview(m_collectionView);
}

AllSelectContentCollectionViewCell::~AllSelectContentCollectionViewCell() {
    if (m_reloadTimer)
        m_reloadTimer->cancel();
    // The grid holds plain pointers to this cell and is itself shared, so they are cleared in case
    // something else keeps it alive longer.
    m_collectionView->setDataSource(nullptr);
    m_collectionView->setDelegate(nullptr);
}

void AllSelectContentCollectionViewCell::layoutSubviews() {
    kit::ui::CollectionViewCell::layoutSubviews();
    const QSizeF size = bounds().size();
    m_collectionView->setFrame(QRectF(QPointF(0, 0), size));
    // Only a new width changes the item size, so other layout passes leave the grid's layout
    // alone. The start value -1 lets the first pass through, even at width 0.
    if (size.width() != m_laidOutWidth) {
        m_laidOutWidth = size.width();
        // Three items and their two gaps of 5 must fit in one row. At width 375 an item is (375 -
        // 30) / 3 = 115 wide; three take 345, the gaps 10, and 20 is left over.
        m_collectionView->collectionViewLayout().itemSize = QSizeF((size.width() - 30) / 3, 54);
        m_collectionView->invalidateLayout();
    }
}

void AllSelectContentCollectionViewCell::setDataArray(
    std::vector<model::CollectionModelPtr> episodes) {
    m_dataArray = std::move(episodes);
    m_collectionView->reloadData();
}

// The index is stored even when there are no episodes, but setDataArray() does not apply it later,
// so the call must be repeated after the episodes arrive. An index past the end clears every flag
// and marks nothing.
void AllSelectContentCollectionViewCell::setCurPlayTitleIndex(quint64 index) {
    m_curPlayTitleIndex = index;
    if (m_dataArray.empty())
        return;
    for (const auto& episode : m_dataArray)
        episode->select = false;
    if (index < m_dataArray.size())
        m_dataArray[index]->select = true;
    // A second call within the delay replaces the first, so the grid does not scroll to an
    // outdated index.
    if (m_reloadTimer)
        m_reloadTimer->cancel();
    // The timer must not keep the cell alive, so the block holds a weak pointer and does nothing
    // once the cell is gone.
    std::weak_ptr<kit::ui::View> weak = weak_from_this();
    m_reloadTimer = kit::OneShot::after(100, kit::mainQueue(), [weak, index] {
        auto self = std::static_pointer_cast<AllSelectContentCollectionViewCell>(weak.lock());
        if (!self)
            return;
        // The reload comes first so that the cells pick up the flags changed above.
        self->m_collectionView->reloadData();
        self->m_collectionView->scrollToItemAtIndexPath(
            {0, int(index)}, kit::ui::CollectionViewScrollPosition::None, true);
    });
}

int AllSelectContentCollectionViewCell::numberOfItemsInSection(kit::ui::CollectionView&, int) {
    return int(m_dataArray.size());
}

// Runs both when a cell is made and just before it is displayed, so it must stay cheap and
// repeatable. `m_isDown` is read here alone: after setIsDown() the cells on show keep their old
// state until they are configured again.
void AllSelectContentCollectionViewCell::configure(SelectionsCollectionViewCell& cell,
                                                   const model::CollectionModel& episode) {
    cell.setMediaIndex(episode.title);
    cell.setPlayUrl(episode.url);
    cell.setDownUrl(episode.downUrl);
    cell.setSelected(episode.select);
    cell.setIsDown(m_isDown);
}

std::shared_ptr<kit::ui::CollectionViewCell>
AllSelectContentCollectionViewCell::cellForItemAtIndexPath(kit::ui::CollectionView& view,
                                                           IndexPath ip) {
    const model::CollectionModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item || !*item)
        return nullptr;
    auto cell = std::static_pointer_cast<SelectionsCollectionViewCell>(
        view.dequeueReusableCell(SelectionsCollectionViewCell::kReuseIdentifier, ip));
    configure(*cell, **item);
    return cell;
}

void AllSelectContentCollectionViewCell::willDisplayCell(kit::ui::CollectionView&,
                                                         kit::ui::CollectionViewCell& cell,
                                                         IndexPath ip) {
    // The collection gives a new cell its own (empty) selection after the data source; the
    // episode's flag decides the look, so apply it again.
    if (const model::CollectionModelPtr* item = listItem(m_dataArray, ip.row); item && *item)
        configure(static_cast<SelectionsCollectionViewCell&>(cell), **item);
}

void AllSelectContentCollectionViewCell::didSelectItemAtIndexPath(kit::ui::CollectionView&,
                                                                  IndexPath ip) {
    const model::CollectionModelPtr* item = listItem(m_dataArray, ip.row);
    if (!item || !*item)
        return;
    // Clearing every flag before setting one keeps a single episode marked, whatever was marked
    // before.
    for (const auto& episode : m_dataArray)
        episode->select = false;
    // `item` points into `m_dataArray`, which a setDataArray() call from the delegate would
    // replace; the copied pointer keeps the episode valid throughout the report.
    const model::CollectionModelPtr episode = *item;
    episode->select = true;
    // The panel may reload this page while it handles the report.
    auto keep = sharedFromThis();
    // `m_curPlayTitleIndex` is not moved by a tap; only setCurPlayTitleIndex() changes it.
    if (m_delegate)
        m_delegate->allselectContentCellDidSelectedWithModel(episode, m_curPlayTitleIndex);
}

void AllSelectContentCollectionViewCell::didDeselectItemAtIndexPath(kit::ui::CollectionView& view,
                                                                    IndexPath ip) {
    // The page may hold fewer episodes by now than when the row was selected, so the row is
    // checked against the current count.
    if (ip.row < int(m_dataArray.size()))
        m_dataArray[ip.row]->select = false;
    // Cells without a view at this moment need no update here: configure() gives them the cleared
    // flag when they are next shown.
    if (auto cell = view.cellForItemAtIndexPath(ip))
        cell->setSelected(false);
}
