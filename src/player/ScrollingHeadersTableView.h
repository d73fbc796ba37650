// ScrollingHeadersTableView: a plain table whose section headers scroll away with their rows
// instead of sticking to the top edge. The play screen's list uses it for its comment header;
// hiding that header through a changing top inset would also move the least offset the list
// may rest at, and the list could then never return to its top.
#pragma once

#include "kit/ui/TableView.h"

class ScrollingHeadersTableView : public kit::ui::TableView {
public:
    using kit::ui::TableView::TableView;

    void layoutSubviews() override;
};
