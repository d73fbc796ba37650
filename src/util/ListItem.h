// listItem: the entry of a list's data at an index a table or collection view asks for, or
// nullptr when the data no longer has it. A view may ask from a layout it made before the data
// changed; a data source reads through this instead of at() (which throws) or [] (undefined).
#pragma once

#include <cstddef>
#include <vector>

template <class T> const T* listItem(const std::vector<T>& list, long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= list.size())
        return nullptr;
    return &list[static_cast<std::size_t>(index)];
}
