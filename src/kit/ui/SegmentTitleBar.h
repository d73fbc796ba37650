// SegmentTitleBar: a row of titles that scrolls sideways when it is wider than the bar; one title
// is selected (its own font and colour, an indicator line under it) and kept in view. A tap on a
// title selects it and reports its index.
#pragma once

#include "kit/ui/ScrollView.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kit::ui {

class Label;

class SegmentTitleBar : public View {
public:
    struct Style {
        double spacing = 20;  // between two titles
        double edgeInset = 0; // before the first title and after the last
        QFont font;
        QFont selectedFont;
        QColor color{153, 153, 153};
        QColor selectedColor{51, 51, 51};
        QColor indicatorColor;  // invalid: none drawn
        QColor backgroundColor; // invalid: clear
        double indicatorHeight = 2;
    };

    SegmentTitleBar(const QRectF& frame, QStringList titles, Style style);

    QStringList titles() const { return m_titles; }
    int selectedIndex() const { return m_selected; }
    // Selects `index` (ignored when out of range) and scrolls it into view; reports nothing.
    void setSelectedIndex(int index, bool animated = true);

    // A tapped title (after it is selected).
    std::function<void(int index)> onSelect;

    Label* titleLabelAt(int index) const;
    View& indicatorView() { return *m_indicator; }
    ScrollView& scrollView() { return *m_scroll; }

    void layoutSubviews() override;
    void touchesEnded(const Touch& touch) override;

private:
    void applyLook();
    std::vector<QRectF> titleFrames() const;

    QStringList m_titles;
    Style m_style;
    int m_selected = 0;
    std::shared_ptr<ScrollView> m_scroll;
    std::vector<std::shared_ptr<Label>> m_labels;
    std::shared_ptr<View> m_indicator;
};

} // namespace kit::ui
