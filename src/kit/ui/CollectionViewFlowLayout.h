// CollectionViewFlowLayout: the platform's flow layout. Items run in lines across the scrolling
// direction (rows when it scrolls vertically, columns when horizontally), each section preceded
// by its header and followed by its footer, inside its section inset. A full line spreads its
// spare room evenly between its items; a lone item on a line is centred (unless it
// ends a section of several lines); the last line of a section keeps the minimum spacing from the
// leading edge. Items are centred across their line. With the left-aligned line rule every line
// starts at the leading edge and keeps the minimum spacing, as tag clouds want.
#pragma once

#include "kit/ui/IndexPath.h"
#include "kit/ui/View.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <vector>

namespace kit::ui {

enum class ScrollDirection { Vertical, Horizontal };
enum class FlowLineAlignment { Justified, Left };

class CollectionViewFlowLayout {
public:
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    QSizeF itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    QSizeF headerReferenceSize; // only the height counts when vertical, the width when horizontal
    QSizeF footerReferenceSize;
    FlowLineAlignment lineAlignment = FlowLineAlignment::Justified;

    // Per-section and per-item answers; an empty function means the property above.
    struct Source {
        std::function<int()> sections;
        std::function<int(int section)> items;
        std::function<QSizeF(IndexPath)> itemSize;
        std::function<EdgeInsets(int)> inset;
        std::function<double(int)> lineSpacing;
        std::function<double(int)> interitemSpacing;
        std::function<QSizeF(int)> headerSize;
        std::function<QSizeF(int)> footerSize;
    };

    struct SectionFrames {
        QRectF header; // empty size when none
        QRectF footer;
        std::vector<QRectF> items;
        QRectF extent; // header to footer, the full width (or height) of the view
    };

    // Lays out every section for a view of `viewSize`; answers the content size.
    QSizeF prepare(const Source& source, const QSizeF& viewSize,
                   std::vector<SectionFrames>& out) const;
};

} // namespace kit::ui
