// The search bar's placeholder at the left.
#include "util/UISearchBar.h"

#include "kit/ui/SearchBar.h"

namespace UISearchBar {

void changeLeftPlaceholder(kit::ui::SearchBar& bar, const QString& placeholder) {
    bar.setPlaceholder(placeholder);
    bar.setCenterPlaceholder(false);
}

} // namespace UISearchBar
