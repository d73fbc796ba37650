// CollectionViewFlowLayout: see CollectionViewFlowLayout.h. Written for the vertical direction;
// the horizontal one runs the same code on transposed geometry.
#include "kit/ui/CollectionViewFlowLayout.h"

#include <algorithm>

namespace kit::ui {

namespace {
QSizeF t(const QSizeF& s, bool h) {
    return h ? s.transposed() : s;
}
QRectF t(const QRectF& r, bool h) {
    return h ? QRectF(r.y(), r.x(), r.height(), r.width()) : r;
}
EdgeInsets t(const EdgeInsets& e, bool h) {
    return h ? EdgeInsets{e.left, e.top, e.right, e.bottom} : e;
}
} // namespace

QSizeF CollectionViewFlowLayout::prepare(const Source& source, const QSizeF& viewSize,
                                         std::vector<SectionFrames>& out) const {
    const bool horizontal = scrollDirection == ScrollDirection::Horizontal;
    const QSizeF view = t(viewSize, horizontal); // width: across the lines; height: scrolling
    out.clear();
    double y = 0;
    const int sections = source.sections ? std::max(0, source.sections()) : 1;
    for (int s = 0; s < sections; ++s) {
        SectionFrames frames;
        const double top = y;
        const EdgeInsets inset = t(source.inset ? source.inset(s) : sectionInset, horizontal);
        const double lineGap = source.lineSpacing ? source.lineSpacing(s) : minimumLineSpacing;
        const double itemGap =
            source.interitemSpacing ? source.interitemSpacing(s) : minimumInteritemSpacing;
        const QSizeF header =
            t(source.headerSize ? source.headerSize(s) : headerReferenceSize, horizontal);
        const QSizeF footer =
            t(source.footerSize ? source.footerSize(s) : footerReferenceSize, horizontal);
        if (header.height() > 0)
            frames.header = QRectF(0, y, view.width(), header.height());
        y += std::max(0.0, header.height());
        y += inset.top;
        const int count = source.items ? std::max(0, source.items(s)) : 0;
        std::vector<QSizeF> sizes(count);
        for (int i = 0; i < count; ++i)
            sizes[i] = t(source.itemSize ? source.itemSize({s, i}) : itemSize, horizontal);
        frames.items.resize(count);
        const bool uniform =
            std::all_of(sizes.begin(), sizes.end(), [&](const QSizeF& z) { return z == sizes[0]; });
        const double available = view.width() - inset.left - inset.right;
        int i = 0;
        bool firstLine = true;
        while (i < count) {
            // Fill a line: at least one item, then as many as fit with the minimum spacing.
            int end = i + 1;
            double used = sizes[i].width();
            while (end < count && used + itemGap + sizes[end].width() <= available + 0.001) {
                used += itemGap + sizes[end].width();
                ++end;
            }
            double lineHeight = 0;
            for (int k = i; k < end; ++k)
                lineHeight = std::max(lineHeight, sizes[k].height());
            const bool onlyLine = firstLine && end == count;
            if (!firstLine)
                y += lineGap;
            firstLine = false;
            const int n = end - i;
            const bool last = end == count;
            double x = inset.left;
            double gap = itemGap;
            // Left-aligned lines start at the leading edge and keep the minimum spacing.
            const bool justify = lineAlignment == FlowLineAlignment::Justified;
            // A short last line of equal items is spread as though the items that would fill it
            // stood there too, so its items stay in the columns of the lines above; of unequal
            // items it keeps the minimum spacing from the leading edge.
            int slots = n;
            double filled = used;
            if (justify && last && !(n == 1 && onlyLine) && uniform) {
                const double w = sizes[i].width();
                while (filled + itemGap + w <= available + 0.001) {
                    filled += itemGap + w;
                    ++slots;
                }
            }
            if (justify && slots == 1 && (!last || onlyLine || uniform))
                x = inset.left + (available - sizes[i].width()) / 2;
            else if (justify && slots > 1 && (!last || uniform))
                gap = itemGap + (available - filled) / (slots - 1);
            for (int k = i; k < end; ++k) {
                const double dy = (lineHeight - sizes[k].height()) / 2;
                frames.items[k] = QRectF(x, y + dy, sizes[k].width(), sizes[k].height());
                x += sizes[k].width() + gap;
            }
            y += lineHeight;
            i = end;
        }
        y += inset.bottom;
        if (footer.height() > 0)
            frames.footer = QRectF(0, y, view.width(), footer.height());
        y += std::max(0.0, footer.height());
        frames.extent = QRectF(0, top, view.width(), y - top);
        if (horizontal) {
            frames.header = t(frames.header, true);
            frames.footer = t(frames.footer, true);
            frames.extent = t(frames.extent, true);
            for (auto& r : frames.items)
                r = t(r, true);
        }
        out.push_back(std::move(frames));
    }
    return t(QSizeF(view.width(), y), horizontal);
}

void CollectionViewFlowLayout::adjust(std::vector<SectionFrames>& frames,
                                      const Context& context) const {
    if (!adjustFrame)
        return;
    auto apply = [&](const QString& kind, IndexPath ip, QRectF& frame) {
        if (!frame.isEmpty())
            frame = adjustFrame(*this, Element{kind, ip, frame}, context);
    };
    for (int s = 0; s < int(frames.size()); ++s) {
        SectionFrames& f = frames[s];
        apply(kElementKindSectionHeader, {s, 0}, f.header);
        for (int i = 0; i < int(f.items.size()); ++i)
            apply(QString(), {s, i}, f.items[i]);
        apply(kElementKindSectionFooter, {s, 0}, f.footer);
    }
}

} // namespace kit::ui
