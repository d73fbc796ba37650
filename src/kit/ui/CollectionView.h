// CollectionView: items in sections laid out by a flow layout on a scroll view, with section
// headers and footers as supplementary views. As in the table, only what is on screen has a
// view; cells and supplementary views that scroll away go to pools by reuse identifier. A tap
// selects an item and tells the delegate; a drag that scrolls cancels the tap.
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kit::ui {

class CollectionView;

enum class CollectionViewScrollPosition {
    None,
    Top,
    CenteredVertically,
    Bottom,
    Left,
    CenteredHorizontally,
    Right
};

class CollectionViewDataSource : public kit::WeaklyReferable {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int numberOfItemsInSection(CollectionView&, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&,
                                                                       IndexPath) = 0;
    // Headers and footers (kind kElementKindSectionHeader / Footer); index path row 0.
    virtual std::shared_ptr<CollectionReusableView>
    viewForSupplementaryElementOfKind(CollectionView&, const QString& /*kind*/, IndexPath) {
        return nullptr;
    }
};

// The flow layout's per-section answers are optional: nullopt means the layout's property.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView&, IndexPath) { return {}; }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, int) { return {}; }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, int) {
        return {};
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, int) {
        return {};
    }
    virtual std::optional<QSizeF> referenceSizeForHeaderInSection(CollectionView&, int) {
        return {};
    }
    virtual std::optional<QSizeF> referenceSizeForFooterInSection(CollectionView&, int) {
        return {};
    }
    virtual bool shouldHighlightItemAtIndexPath(CollectionView&, IndexPath) { return true; }
    virtual bool shouldSelectItemAtIndexPath(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItemAtIndexPath(CollectionView&, IndexPath) {}
    virtual void didDeselectItemAtIndexPath(CollectionView&, IndexPath) {}
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) {}
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, IndexPath) {}
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(const QRectF& frame = {},
                            const CollectionViewFlowLayout& layout = CollectionViewFlowLayout());
    ~CollectionView() override;

    CollectionViewFlowLayout& collectionViewLayout() { return m_layout; }
    void setCollectionViewLayout(const CollectionViewFlowLayout& layout);
    // Call after changing collectionViewLayout() in place.
    void invalidateLayout();

    // Neither is owned; clear them before they go away.
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDelegate(CollectionViewDelegate* delegate); // also the scroll delegate
    CollectionViewDelegate* collectionDelegate() const { return m_delegate.get(); }

    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using ViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerCell(const QString& identifier, CellFactory factory);
    template <class T> void registerClass(const QString& identifier) {
        registerCell(identifier, [identifier] { return std::make_shared<T>(identifier); });
    }
    void registerSupplementaryView(const QString& kind, const QString& identifier,
                                   ViewFactory factory);
    template <class T>
    void registerSupplementaryClass(const QString& kind, const QString& identifier) {
        registerSupplementaryView(kind, identifier, [identifier] {
            auto v = std::make_shared<T>();
            v->setReuseIdentifier(identifier);
            return v;
        });
    }
    // A pooled or new cell (a registered factory is required; nullptr otherwise).
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const QString& identifier, IndexPath);
    std::shared_ptr<CollectionReusableView>
    dequeueReusableSupplementaryView(const QString& kind, const QString& identifier, IndexPath);

    void reloadData();
    void reloadSections(const std::set<int>& sections);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& items);
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& items);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& items);

    int numberOfSections() const;
    int numberOfItemsInSection(int section) const;
    QRectF frameForItemAtIndexPath(IndexPath indexPath) const;
    QRectF frameForSupplementaryElement(const QString& kind, int section) const;
    IndexPath indexPathForItemAtPoint(const QPointF& point) const; // kNoIndexPath when none
    IndexPath indexPathForCell(const CollectionViewCell* cell) const;
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath indexPath) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::shared_ptr<CollectionReusableView> supplementaryView(const QString& kind,
                                                              int section) const;
    void scrollToItemAtIndexPath(IndexPath indexPath, CollectionViewScrollPosition position,
                                 bool animated);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultiple = allows; }
    // Programmatic selection does not tell the delegate.
    void selectItemAtIndexPath(IndexPath indexPath, bool animated,
                               CollectionViewScrollPosition position);
    void deselectItemAtIndexPath(IndexPath indexPath, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const;

    int cellsCreated() const { return m_cellsCreated; }

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

private:
    using SupplementaryKey = std::pair<QString, int>; // kind, section
    void prepare() const;
    void ensureLayout() const;
    void tile();
    void dropCells(const std::function<bool(IndexPath)>& which);
    void dropSupplementary();
    void userSelect(IndexPath indexPath);

    CollectionViewFlowLayout m_layout;
    kit::WeakReference<CollectionViewDataSource> m_dataSource;
    kit::WeakReference<CollectionViewDelegate> m_delegate;
    mutable bool m_layoutDirty = true;
    mutable std::vector<CollectionViewFlowLayout::SectionFrames> m_frames;
    mutable QSizeF m_preparedFor;
    mutable QPointF m_preparedAt; // the bounds' origin the frames were adjusted for
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> m_visible;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> m_supplementary;
    std::map<QString, std::vector<std::shared_ptr<CollectionViewCell>>> m_cellPool;
    std::map<QString, std::vector<std::shared_ptr<CollectionReusableView>>> m_viewPool;
    std::map<QString, CellFactory> m_cellFactories;
    std::map<QString, ViewFactory> m_viewFactories; // key: kind + "/" + identifier
    std::set<IndexPath> m_selected;
    bool m_allowsSelection = true;
    bool m_allowsMultiple = false;
    IndexPath m_touchItem = kNoIndexPath;
    int m_cellsCreated = 0;
};

} // namespace kit::ui
