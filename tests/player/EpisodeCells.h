// Reaching into the all-episodes panel of the play screen: its pages are cells of a sideways
// grid, each holding a grid of episode cells.
#pragma once

#include "kit/ui/CollectionView.h"
#include "player/AllSelectCollectView.h"
#include "player/AllSelectContentCollectionViewCell.h"
#include "player/SelectionsCollectionViewCell.h"

namespace playertest {

// The episode cell at `row` of the panel's page `page`, laid out; nullptr while that page is not
// on screen.
inline SelectionsCollectionViewCell* episodeCellOf(AllSelectCollectView& panel, int page, int row) {
    auto pageCell = std::static_pointer_cast<AllSelectContentCollectionViewCell>(
        panel.collectionView()->cellForItemAtIndexPath({0, page}));
    if (!pageCell)
        return nullptr;
    auto& grid = pageCell->collectionView();
    grid.layoutIfNeeded();
    return static_cast<SelectionsCollectionViewCell*>(grid.cellForItemAtIndexPath({0, row}).get());
}

} // namespace playertest
