// IndexPath: a section and a row (an item, in a collection), ordered section first.
#pragma once

#include <compare>

namespace kit::ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return {section, row}; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    int item() const { return row; }
    bool isValid() const { return section >= 0 && row >= 0; }
    auto operator<=>(const IndexPath&) const = default;
};

// "No row": what lookups answer for a point or a cell that has none.
inline constexpr IndexPath kNoIndexPath{-1, -1};

} // namespace kit::ui
