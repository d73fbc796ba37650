// TableViewHeaderFooterView: the look a table gives a section title when its delegate supplies no
// view of its own: a grey band with the title on the left (plain), or small grey capitals above
// the section (grouped).
#pragma once

#include "kit/ui/View.h"

namespace kit::ui {

class Label;

class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(bool grouped = false, bool footer = false);
    Label& textLabel() { return *m_label; }
    void layoutSubviews() override;

private:
    bool m_grouped;
    bool m_footer;
    std::shared_ptr<Label> m_label;
};

} // namespace kit::ui
