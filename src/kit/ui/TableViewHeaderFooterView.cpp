// TableViewHeaderFooterView: see TableViewHeaderFooterView.h.
#include "kit/ui/TableViewHeaderFooterView.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"

namespace kit::ui {

// Shows a section title in a single label. The constructor picks the colours and font from the
// grouped flag, and layoutSubviews() places the label again on a layout pass.
TableViewHeaderFooterView::TableViewHeaderFooterView(bool grouped, bool footer)
    : m_grouped(grouped), m_footer(footer) {
    m_label = std::make_shared<Label>();
    if (grouped) {
        m_label->setFont(Fonts::system(13));
        m_label->setTextColor(QColor(0x6d, 0x6d, 0x72));
    } else {
        setBackgroundColor(QColor(0xf7, 0xf7, 0xf7));
        m_label->setFont(Fonts::systemWithWeight(15, QFont::DemiBold));
        m_label->setTextColor(QColor(0x33, 0x33, 0x33));
    }
    addSubview(m_label);
}

void TableViewHeaderFooterView::prepareForReuse() {
    m_label->setText(QString());
}

void TableViewHeaderFooterView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    if (m_grouped) {
        // Grouped titles sit on the edge next to their section.
        const double h = 18;
        // The 6 points stay between the title and its section: in a view 40 high a header title
        // starts at 40 - 18 - 6 = 16, a footer title at 6.
        const double y = m_footer ? 6 : b.height() - h - 6;
        m_label->setFrame(QRectF(15, y, b.width() - 30, h));
    } else {
        m_label->setFrame(QRectF(15, 0, b.width() - 30, b.height()));
    }
}

} // namespace kit::ui
