// BrelCustomCollectionViewFlowLayout: the flow layout of the user-centre grids whose first section
// header stretches while the grid is pulled down past its top: the header keeps its top edge at
// the top of the screen and grows by the distance pulled. It lays out again on every scroll step.
#pragma once

#include "kit/ui/CollectionViewFlowLayout.h"

class BrelCustomCollectionViewFlowLayout : public kit::ui::CollectionViewFlowLayout {
public:
    BrelCustomCollectionViewFlowLayout();

    // The frame of `element` for a grid in `context`: the first header moved up by the pull and
    // made as much taller (at least as high as the top inset); every other frame unchanged.
    static QRectF stretchedFrame(const kit::ui::CollectionViewFlowLayout& layout,
                                 const Element& element, const Context& context);
};
