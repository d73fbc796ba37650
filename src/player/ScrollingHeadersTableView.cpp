// ScrollingHeadersTableView: see ScrollingHeadersTableView.h.
#include "player/ScrollingHeadersTableView.h"

void ScrollingHeadersTableView::layoutSubviews() {
    kit::ui::TableView::layoutSubviews();
    // The table pins each header on screen; put it back at its own place among the rows.
    for (int section = 0; section < numberOfSections(); ++section)
        if (kit::ui::ViewPtr header = headerViewForSection(section))
            header->setFrame(rectForHeaderInSection(section));
}
