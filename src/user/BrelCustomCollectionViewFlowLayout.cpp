// BrelCustomCollectionViewFlowLayout: see BrelCustomCollectionViewFlowLayout.h.
#include "user/BrelCustomCollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

BrelCustomCollectionViewFlowLayout::BrelCustomCollectionViewFlowLayout() {
    adjustFrame = &BrelCustomCollectionViewFlowLayout::stretchedFrame;
    invalidatesOnBoundsChange = true;
}

QRectF
BrelCustomCollectionViewFlowLayout::stretchedFrame(const kit::ui::CollectionViewFlowLayout& layout,
                                                   const Element& element, const Context& context) {
    const double top = context.contentInset.top;
    const double offsetY = context.contentOffset.y();
    if (element.kind != kit::ui::kElementKindSectionHeader ||
        element.indexPath.section != context.firstHeaderSection || offsetY >= -top)
        return element.frame;
    // Worked out in single precision, as the grid's geometry is.
    const float pull = std::fabs(float(top) + float(offsetY));
    const double h = layout.headerReferenceSize.height();
    QRectF frame = element.frame;
    frame.moveTop(frame.top() - pull);
    frame.setHeight(std::max(h + pull, -top));
    return frame;
}
