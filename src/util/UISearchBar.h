// The search bar's placeholder at the left instead of in the middle.
#pragma once

#include <QString>

namespace kit::ui {
class SearchBar;
}

namespace UISearchBar {

// Sets the placeholder, then turns off the bar's centring of it, so that the magnifier and the
// placeholder sit at the left edge of the box.
void changeLeftPlaceholder(kit::ui::SearchBar& bar, const QString& placeholder);

} // namespace UISearchBar
