// AllSelectContentCollectionViewCell: one page of the episode panel: a three-column grid of
// episode cells. It marks the playing episode, and reports a tapped episode to the panel.
//
// Threads: main thread only.
#pragma once

#include "kit/ui/CollectionView.h"
#include "model/CollectionModel.h"

#include <QString>

#include <memory>
#include <vector>

namespace kit {
class OneShot;
}

class SelectionsCollectionViewCell;

class AllSelectContentCellDelegate {
public:
    virtual ~AllSelectContentCellDelegate() = default;
    // `curPlayTitleIndex` is the page's marked position before the tap.
    virtual void allselectContentCellDidSelectedWithModel(const model::CollectionModelPtr& /*m*/,
                                                          quint64 /*curPlayTitleIndex*/) {}
};

class AllSelectContentCollectionViewCell : public kit::ui::CollectionViewCell,
                                           private kit::ui::CollectionViewDataSource,
                                           private kit::ui::CollectionViewDelegate {
public:
    static inline const QString kReuseIdentifier =
        QStringLiteral("AllSelectContentCollectionViewCell");

    explicit AllSelectContentCollectionViewCell(const QString& reuseIdentifier = kReuseIdentifier);
    ~AllSelectContentCollectionViewCell() override;

    // Not owned; the panel clears it before it goes away.
    AllSelectContentCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(AllSelectContentCellDelegate* delegate) { m_delegate = delegate; }

    const std::vector<model::CollectionModelPtr>& dataArray() const { return m_dataArray; }
    // Stores the page's episodes and reloads the grid.
    void setDataArray(std::vector<model::CollectionModelPtr> episodes);

    bool isDown() const { return m_isDown; }
    void setIsDown(bool isDown) { m_isDown = isDown; }

    quint64 curPlayTitleIndex() const { return m_curPlayTitleIndex; }
    // Marks the episode at `index` alone (its `select` flag) and, 0.1 s later, reloads the grid and
    // scrolls it to that episode.
    void setCurPlayTitleIndex(quint64 index);

    kit::ui::CollectionView& collectionView() const { return *m_collectionView; }
    void layoutSubviews() override;

private:
    int numberOfItemsInSection(kit::ui::CollectionView&, int) override;
    std::shared_ptr<kit::ui::CollectionViewCell>
    cellForItemAtIndexPath(kit::ui::CollectionView& view, kit::ui::IndexPath ip) override;
    void willDisplayCell(kit::ui::CollectionView&, kit::ui::CollectionViewCell& cell,
                         kit::ui::IndexPath ip) override;
    void didSelectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath ip) override;
    void didDeselectItemAtIndexPath(kit::ui::CollectionView&, kit::ui::IndexPath ip) override;
    void configure(SelectionsCollectionViewCell& cell, const model::CollectionModel& episode);

    AllSelectContentCellDelegate* m_delegate = nullptr;
    std::vector<model::CollectionModelPtr> m_dataArray;
    bool m_isDown = false;
    quint64 m_curPlayTitleIndex = 0;
    std::shared_ptr<kit::ui::CollectionView> m_collectionView;
    std::shared_ptr<kit::OneShot> m_reloadTimer;
    double m_laidOutWidth = -1;
};
