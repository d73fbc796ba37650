// CollectionView: see CollectionView.h.
#include "kit/ui/CollectionView.h"

#include "kit/core/ProgrammingError.h"

#include <QDebug>

#include <algorithm>

namespace kit::ui {

CollectionView::CollectionView(const QRectF& frame, const CollectionViewFlowLayout& layout)
    : ScrollView(frame), m_layout(layout) {}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(const CollectionViewFlowLayout& layout) {
    m_layout = layout;
    invalidateLayout();
}

void CollectionView::invalidateLayout() {
    m_layoutDirty = true;
    setNeedsLayout();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource) {
    m_dataSource = dataSource;
    reloadData();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate) {
    m_delegate = delegate;
    ScrollView::setDelegate(delegate);
    invalidateLayout();
}

void CollectionView::registerCell(const QString& identifier, CellFactory factory) {
    m_cellFactories[identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryView(const QString& kind, const QString& identifier,
                                               ViewFactory factory) {
    m_viewFactories[kind + "/" + identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const QString& identifier,
                                                                        IndexPath indexPath) {
    std::shared_ptr<CollectionViewCell> cell;
    auto& pool = m_cellPool[identifier];
    if (!pool.empty()) {
        cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
    } else if (auto it = m_cellFactories.find(identifier); it != m_cellFactories.end()) {
        ++m_cellsCreated;
        cell = it->second();
    } else {
        kit::reportProgrammingError(
            QStringLiteral("CollectionView: no cell registered for \"%1\"").arg(identifier));
        cell = std::make_shared<CollectionViewCell>(identifier);
    }
    cell->setReuseIdentifier(identifier);
    // The cell has its item's size before the data source configures it.
    cell->setFrame(frameForItemAtIndexPath(indexPath));
    return cell;
}

std::shared_ptr<CollectionReusableView>
CollectionView::dequeueReusableSupplementaryView(const QString& kind, const QString& identifier,
                                                 IndexPath indexPath) {
    const QString key = kind + "/" + identifier;
    std::shared_ptr<CollectionReusableView> view;
    auto& pool = m_viewPool[key];
    if (!pool.empty()) {
        view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
    } else if (auto it = m_viewFactories.find(key); it != m_viewFactories.end()) {
        view = it->second();
    } else {
        kit::reportProgrammingError(
            QStringLiteral("CollectionView: no %1 view registered for \"%2\"")
                .arg(kind, identifier));
        view = std::make_shared<CollectionReusableView>();
    }
    view->setReuseIdentifier(identifier);
    view->setFrame(frameForSupplementaryElement(kind, indexPath.section));
    return view;
}

// --- model ---

void CollectionView::prepare() const {
    CollectionViewFlowLayout::Source source;
    auto* self = const_cast<CollectionView*>(this);
    if (auto* ds = dataSource()) {
        source.sections = [self, ds] { return ds->numberOfSectionsInCollectionView(*self); };
        source.items = [self, ds](int s) { return ds->numberOfItemsInSection(*self, s); };
    } else {
        source.sections = [] { return 0; };
    }
    if (auto* d = collectionDelegate()) {
        const auto& l = m_layout;
        source.itemSize = [self, d, &l](IndexPath ip) {
            return d->sizeForItemAtIndexPath(*self, ip).value_or(l.itemSize);
        };
        source.inset = [self, d, &l](int s) {
            return d->insetForSectionAtIndex(*self, s).value_or(l.sectionInset);
        };
        source.lineSpacing = [self, d, &l](int s) {
            return d->minimumLineSpacingForSectionAtIndex(*self, s).value_or(l.minimumLineSpacing);
        };
        source.interitemSpacing = [self, d, &l](int s) {
            return d->minimumInteritemSpacingForSectionAtIndex(*self, s).value_or(
                l.minimumInteritemSpacing);
        };
        source.headerSize = [self, d, &l](int s) {
            return d->referenceSizeForHeaderInSection(*self, s).value_or(l.headerReferenceSize);
        };
        source.footerSize = [self, d, &l](int s) {
            return d->referenceSizeForFooterInSection(*self, s).value_or(l.footerReferenceSize);
        };
    }
    const QSizeF size = m_layout.prepare(source, bounds().size(), m_frames);
    if (m_layout.adjustFrame) {
        CollectionViewFlowLayout::Context context{contentOffset(), contentInset(), bounds().size()};
        for (int s = 0; s < int(m_frames.size()); ++s)
            if (!m_frames[s].header.isEmpty()) {
                context.firstHeaderSection = s;
                break;
            }
        m_layout.adjust(m_frames, context);
    }
    m_preparedFor = bounds().size();
    m_preparedAt = bounds().topLeft();
    m_layoutDirty = false;
    self->setContentSize(size);
}

void CollectionView::ensureLayout() const {
    if (m_layoutDirty || m_preparedFor != bounds().size() ||
        (m_layout.invalidatesOnBoundsChange && m_preparedAt != bounds().topLeft()))
        prepare();
}

void CollectionView::dropCells(const std::function<bool(IndexPath)>& which) {
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (!which(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        const IndexPath ip = it->first;
        it = m_visible.erase(it);
        cell->removeFromSuperview();
        cell->setHighlighted(false);
        if (!cell->reuseIdentifier().isEmpty())
            m_cellPool[cell->reuseIdentifier()].push_back(cell);
        if (collectionDelegate())
            collectionDelegate()->didEndDisplayingCell(*this, *cell, ip);
    }
}

void CollectionView::dropSupplementary() {
    for (auto& [key, view] : m_supplementary) {
        view->removeFromSuperview();
        if (!view->reuseIdentifier().isEmpty())
            m_viewPool[key.first + "/" + view->reuseIdentifier()].push_back(view);
    }
    m_supplementary.clear();
}

void CollectionView::reloadData() {
    m_selected.clear();
    m_layoutDirty = true;
    prepare();
    dropCells([](IndexPath) { return true; });
    dropSupplementary();
    setNeedsLayout();
}

void CollectionView::reloadSections(const std::set<int>& sections) {
    prepare();
    std::erase_if(m_selected, [&](IndexPath ip) { return sections.count(ip.section) > 0; });
    dropCells([&](IndexPath ip) { return sections.count(ip.section) > 0; });
    dropSupplementary();
    setNeedsLayout();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& items) {
    prepare();
    const std::set<IndexPath> which(items.begin(), items.end());
    dropCells([&](IndexPath ip) { return which.count(ip) > 0; });
    setNeedsLayout();
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>&) {
    reloadData();
}
void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>&) {
    reloadData();
}

int CollectionView::numberOfSections() const {
    ensureLayout();
    return int(m_frames.size());
}

int CollectionView::numberOfItemsInSection(int section) const {
    ensureLayout();
    if (section < 0 || section >= int(m_frames.size()))
        return 0;
    return int(m_frames[section].items.size());
}

QRectF CollectionView::frameForItemAtIndexPath(IndexPath ip) const {
    ensureLayout();
    if (ip.section < 0 || ip.section >= int(m_frames.size()))
        return {};
    const auto& items = m_frames[ip.section].items;
    if (ip.row < 0 || ip.row >= int(items.size()))
        return {};
    return items[ip.row];
}

QRectF CollectionView::frameForSupplementaryElement(const QString& kind, int section) const {
    ensureLayout();
    if (section < 0 || section >= int(m_frames.size()))
        return {};
    return kind == kElementKindSectionHeader ? m_frames[section].header : m_frames[section].footer;
}

IndexPath CollectionView::indexPathForItemAtPoint(const QPointF& point) const {
    ensureLayout();
    for (int s = 0; s < int(m_frames.size()); ++s) {
        if (!m_frames[s].extent.contains(point))
            continue;
        const auto& items = m_frames[s].items;
        for (int i = 0; i < int(items.size()); ++i)
            if (items[i].contains(point))
                return {s, i};
    }
    return kNoIndexPath;
}

IndexPath CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (const auto& [ip, c] : m_visible)
        if (c.get() == cell)
            return ip;
    return kNoIndexPath;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath ip) const {
    auto it = m_visible.find(ip);
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& [ip, cell] : m_visible)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> items;
    for (const auto& [ip, cell] : m_visible)
        items.push_back(ip);
    return items;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const QString& kind,
                                                                          int section) const {
    auto it = m_supplementary.find({kind, section});
    return it == m_supplementary.end() ? nullptr : it->second;
}

void CollectionView::scrollToItemAtIndexPath(IndexPath ip, CollectionViewScrollPosition position,
                                             bool animated) {
    const QRectF item = frameForItemAtIndexPath(ip);
    if (item.isNull())
        return;
    const QRectF visible = bounds();
    QPointF offset = contentOffset();
    switch (position) {
    case CollectionViewScrollPosition::Top:
        offset.setY(item.top());
        break;
    case CollectionViewScrollPosition::CenteredVertically:
        offset.setY(item.center().y() - visible.height() / 2);
        break;
    case CollectionViewScrollPosition::Bottom:
        offset.setY(item.bottom() - visible.height());
        break;
    case CollectionViewScrollPosition::Left:
        offset.setX(item.left());
        break;
    case CollectionViewScrollPosition::CenteredHorizontally:
        offset.setX(item.center().x() - visible.width() / 2);
        break;
    case CollectionViewScrollPosition::Right:
        offset.setX(item.right() - visible.width());
        break;
    case CollectionViewScrollPosition::None:
        // The least move that shows the item.
        scrollRectToVisible(item, animated);
        return;
    }
    const QPointF lo = minimumContentOffset(), hi = maximumContentOffset();
    offset =
        QPointF(std::clamp(offset.x(), lo.x(), hi.x()), std::clamp(offset.y(), lo.y(), hi.y()));
    setContentOffset(offset, animated);
}

// --- selection ---

void CollectionView::selectItemAtIndexPath(IndexPath ip, bool animated,
                                           CollectionViewScrollPosition position) {
    if (frameForItemAtIndexPath(ip).isNull())
        return;
    if (!m_allowsMultiple)
        for (IndexPath old : std::set(m_selected))
            if (old != ip)
                deselectItemAtIndexPath(old, animated);
    m_selected.insert(ip);
    if (auto cell = cellForItemAtIndexPath(ip))
        cell->setSelected(true);
    if (position != CollectionViewScrollPosition::None)
        scrollToItemAtIndexPath(ip, position, animated);
}

void CollectionView::deselectItemAtIndexPath(IndexPath ip, bool) {
    m_selected.erase(ip);
    if (auto cell = cellForItemAtIndexPath(ip))
        cell->setSelected(false);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return {m_selected.begin(), m_selected.end()};
}

void CollectionView::userSelect(IndexPath ip) {
    if (!m_allowsSelection)
        return;
    if (m_allowsMultiple && m_selected.count(ip)) {
        deselectItemAtIndexPath(ip, false);
        if (collectionDelegate())
            collectionDelegate()->didDeselectItemAtIndexPath(*this, ip);
        return;
    }
    if (collectionDelegate() && !collectionDelegate()->shouldSelectItemAtIndexPath(*this, ip))
        return;
    if (!m_allowsMultiple) {
        for (IndexPath old : std::set(m_selected)) {
            if (old == ip)
                continue;
            deselectItemAtIndexPath(old, false);
            if (collectionDelegate())
                collectionDelegate()->didDeselectItemAtIndexPath(*this, old);
        }
    }
    m_selected.insert(ip);
    if (auto cell = cellForItemAtIndexPath(ip))
        cell->setSelected(true);
    if (collectionDelegate())
        collectionDelegate()->didSelectItemAtIndexPath(*this, ip);
}

void CollectionView::touchesBegan(const Touch& touch) {
    if (stopDecelerationOnTouch()) {
        m_touchItem = kNoIndexPath;
        return;
    }
    m_touchItem = indexPathForItemAtPoint(touch.locationIn(this));
    if (!m_touchItem.isValid())
        return;
    if (collectionDelegate() &&
        !collectionDelegate()->shouldHighlightItemAtIndexPath(*this, m_touchItem))
        return;
    if (auto cell = cellForItemAtIndexPath(m_touchItem))
        cell->setHighlighted(true);
}

void CollectionView::touchesMoved(const Touch&) {}

void CollectionView::touchesEnded(const Touch& touch) {
    const IndexPath ip = m_touchItem;
    m_touchItem = kNoIndexPath;
    if (!ip.isValid())
        return;
    if (auto cell = cellForItemAtIndexPath(ip))
        cell->setHighlighted(false);
    if (indexPathForItemAtPoint(touch.locationIn(this)) == ip)
        userSelect(ip);
}

void CollectionView::touchesCancelled(const Touch&) {
    if (m_touchItem.isValid())
        if (auto cell = cellForItemAtIndexPath(m_touchItem))
            cell->setHighlighted(false);
    m_touchItem = kNoIndexPath;
}

// --- tiling ---

void CollectionView::tile() {
    ensureLayout();
    const QRectF visible = bounds();
    std::set<IndexPath> wanted;
    std::set<SupplementaryKey> wantedViews;
    for (int s = 0; s < int(m_frames.size()); ++s) {
        const auto& f = m_frames[s];
        if (!f.extent.intersects(visible) && !f.extent.isEmpty())
            continue;
        if (!f.header.isEmpty() && f.header.intersects(visible))
            wantedViews.insert({kElementKindSectionHeader, s});
        if (!f.footer.isEmpty() && f.footer.intersects(visible))
            wantedViews.insert({kElementKindSectionFooter, s});
        for (int i = 0; i < int(f.items.size()); ++i)
            if (f.items[i].intersects(visible))
                wanted.insert({s, i});
    }
    dropCells([&](IndexPath ip) { return !wanted.count(ip); });
    for (IndexPath ip : wanted) {
        auto it = m_visible.find(ip);
        std::shared_ptr<CollectionViewCell> cell;
        if (it != m_visible.end()) {
            cell = it->second;
        } else {
            if (!dataSource())
                break;
            cell = dataSource()->cellForItemAtIndexPath(*this, ip);
            if (!cell)
                continue;
            cell->setSelected(m_selected.count(ip) > 0);
            m_visible[ip] = cell;
            insertSubview(cell, 0);
            if (collectionDelegate())
                collectionDelegate()->willDisplayCell(*this, *cell, ip);
        }
        cell->setFrame(m_frames[ip.section].items[ip.row]);
    }
    for (auto it = m_supplementary.begin(); it != m_supplementary.end();) {
        if (wantedViews.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        if (!it->second->reuseIdentifier().isEmpty())
            m_viewPool[it->first.first + "/" + it->second->reuseIdentifier()].push_back(it->second);
        it = m_supplementary.erase(it);
    }
    for (const auto& key : wantedViews) {
        auto it = m_supplementary.find(key);
        if (it == m_supplementary.end()) {
            if (!dataSource())
                break;
            auto view =
                dataSource()->viewForSupplementaryElementOfKind(*this, key.first, {key.second, 0});
            if (!view)
                continue;
            it = m_supplementary.emplace(key, view).first;
            addSubview(view);
        }
        it->second->setFrame(frameForSupplementaryElement(key.first, key.second));
    }
}

void CollectionView::layoutSubviews() {
    tile();
    ScrollView::layoutSubviews();
}

} // namespace kit::ui
