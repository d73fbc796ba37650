// CollectionViewFlowLayout: the platform's flow layout. Items run in lines across the scrolling
// direction (rows when it scrolls vertically, columns when horizontally), each section preceded
// by its header and followed by its footer, inside its section inset. A full line spreads its
// spare room evenly between its items; a lone item on a line is centred (unless it ends a
// section of several lines and a second item would fit beside it). The last line of a section
// whose items are all one size is spread as though filled out with more of them, so it keeps the
// grid's columns; when the sizes differ it keeps the minimum spacing from the leading edge.
// Items are centred across their line. With the left-aligned line rule every line
// starts at the leading edge and keeps the minimum spacing, as tag clouds want. A layout may
// adjust the computed frames (per element, knowing the grid's offset and insets) and ask to be
// laid out again whenever the grid's bounds move, as a header that stretches while the grid is
// pulled down needs.
#pragma once

#include "kit/ui/IndexPath.h"
#include "kit/ui/View.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

namespace kit::ui {

enum class ScrollDirection { Vertical, Horizontal };
enum class FlowLineAlignment { Justified, Left };

inline const QString kElementKindSectionHeader =
    QStringLiteral("UICollectionElementKindSectionHeader");
inline const QString kElementKindSectionFooter =
    QStringLiteral("UICollectionElementKindSectionFooter");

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

    // One element handed to the frame adjuster: its kind (empty for an item, else
    // kElementKindSectionHeader or kElementKindSectionFooter), its index path (row 0 for headers
    // and footers) and the frame the flow computed.
    struct Element {
        QString kind;
        IndexPath indexPath;
        QRectF frame;
    };
    // The grid as the adjuster sees it.
    struct Context {
        QPointF contentOffset;
        EdgeInsets contentInset;
        QSizeF viewSize;
        int firstHeaderSection = -1; // the first section that has a header; -1 when none
    };
    using FrameAdjuster = std::function<QRectF(const CollectionViewFlowLayout& layout,
                                               const Element& element, const Context& context)>;
    // Answers the frame the grid uses for an element; empty: the computed frames stand. Elements
    // without a frame (a section with no header) are not handed over. The content size stays
    // the computed one.
    FrameAdjuster adjustFrame;
    // Lay out again on every move of the grid's bounds (each scroll step), for adjustments that
    // follow the content offset.
    bool invalidatesOnBoundsChange = false;

    // Runs adjustFrame over `frames` (nothing when there is none).
    void adjust(std::vector<SectionFrames>& frames, const Context& context) const;
};

} // namespace kit::ui
