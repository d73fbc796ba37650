// TableViewCell: see TableViewCell.h.
#include "kit/ui/TableViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kit::ui {

namespace {
// Labels keep this margin on both sides inside the content view. The accessory strip is taken off
// the content view's right edge first, so a 320-wide cell with an accessory and no selection mark
// has a 287-wide content view and 257-wide labels.
constexpr double kMargin = 15;
constexpr double kAccessoryWidth = 33;
} // namespace

TableViewCell::TableViewCell(const QString& reuseIdentifier, TableViewCellStyle style)
    : m_reuseIdentifier(reuseIdentifier), m_style(style) {
    setBackgroundColor(Qt::white);
    m_contentView = std::make_shared<View>();
    addSubview(m_contentView);
}

TableViewCell::~TableViewCell() = default;

// The label is made on first call, so a cell that never asks for it has none, and layoutSubviews()
// must test for null. A new label has no frame until the layout requested here runs.
Label& TableViewCell::textLabel() {
    if (!m_textLabel) {
        m_textLabel = std::make_shared<Label>();
        m_textLabel->setFont(Fonts::system(17));
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return *m_textLabel;
}

Label& TableViewCell::detailTextLabel() {
    if (!m_detailLabel) {
        m_detailLabel = std::make_shared<Label>();
        // The font and alignment are chosen from the style once, when the label is made; later
        // calls return the same label with whatever the caller has changed on it.
        m_detailLabel->setFont(Fonts::system(m_style == TableViewCellStyle::Subtitle ? 12 : 17));
        m_detailLabel->setTextColor(QColor(0x8e, 0x8e, 0x93));
        if (m_style == TableViewCellStyle::Value1)
            m_detailLabel->setTextAlignment(Qt::AlignRight);
        m_contentView->addSubview(m_detailLabel);
        setNeedsLayout();
    }
    return *m_detailLabel;
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    m_selectionStyle = style;
    setNeedsDisplay();
}

void TableViewCell::setSelectedBackgroundColor(const QColor& color) {
    m_selectedColor = color;
    setNeedsDisplay();
}

// Layout is needed because the accessory narrows the content view, and a redraw because draw()
// paints the accessory itself instead of using a subview.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    m_accessory = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool) {
    m_selected = selected;
    updateMark();
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool) {
    m_editing = editing;
    updateMark();
    setNeedsLayout();
}

// Clears selection and highlight only. Label contents, accessory, editing state and separator
// settings stay as the last row left them, so the code that fills a reused cell must set whatever
// differs between rows.
void TableViewCell::prepareForReuse() {
    m_selected = false;
    m_highlighted = false;
    updateMark();
    setNeedsDisplay();
}

void TableViewCell::setDrawsSeparator(bool draws) {
    m_drawsSeparator = draws;
    setNeedsDisplay();
}

void TableViewCell::setRowGap(double gap) {
    // A negative gap is stored as 0, so the cell can never be made taller than its row.
    m_rowGap = std::max(0.0, gap);
}

void TableViewCell::setEditingSelectionMarks(const QImage& selected, const QImage& unselected) {
    m_markSelected = selected;
    m_markUnselected = unselected;
    updateMark();
    setNeedsLayout();
}

void TableViewCell::setMultipleSelectionEditing(bool on) {
    if (m_multipleSelectionEditing == on)
        return;
    m_multipleSelectionEditing = on;
    updateMark();
    setNeedsLayout();
}

// The setters that change a condition of marksShown() also call updateMark(), which creates the
// view, so the pointer is set whenever marks show.
ImageView* TableViewCell::editingSelectionMark() const {
    return marksShown() ? m_mark.get() : nullptr;
}

// Both pictures are required, since a row may switch between selected and unselected at any time
// while editing.
bool TableViewCell::marksShown() const {
    return m_multipleSelectionEditing && m_editing && !m_markSelected.isNull() &&
           !m_markUnselected.isNull();
}

void TableViewCell::updateMark() {
    if (!marksShown()) {
        // The view is hidden and kept, ready for the next time editing starts.
        if (m_mark)
            m_mark->setHidden(true);
        return;
    }
    if (!m_mark) {
        m_mark = std::make_shared<ImageView>();
        m_mark->setContentMode(ContentMode::Center);
        addSubview(m_mark);
    }
    m_mark->setHidden(false);
    m_mark->setImage(m_selected ? m_markSelected : m_markUnselected);
}

void TableViewCell::setSeparator(bool visible, const QColor& color, double leftInset) {
    m_separatorVisible = visible;
    m_separatorColor = color;
    m_separatorInset = leftInset;
    setNeedsDisplay();
}

// Accessory and mark widths come off the content view first, then the labels are placed within it.
// In a 44-high Subtitle cell the centre is 22, so the text spans 1 to 23 and the detail 24 to 40.
void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    const double right = m_accessory == TableViewCellAccessoryType::None ? 0 : kAccessoryWidth;
    const double left = marksShown() ? kEditingMarkWidth : 0;
    m_contentView->setFrame(QRectF(left, 0, b.width() - right - left, b.height()));
    if (m_mark && left > 0)
        m_mark->setFrame(QRectF(0, 0, left, b.height()));
    const QRectF content = m_contentView->bounds().adjusted(kMargin, 0, -kMargin, 0);
    if (m_style == TableViewCellStyle::Subtitle && m_detailLabel) {
        if (m_textLabel)
            m_textLabel->setFrame(
                QRectF(content.left(), content.center().y() - 21, content.width(), 22));
        m_detailLabel->setFrame(
            QRectF(content.left(), content.center().y() + 2, content.width(), 16));
    } else {
        // Both labels get the same full-height frame; in the Value1 style the detail's right
        // alignment puts its text at the far end.
        if (m_textLabel)
            m_textLabel->setFrame(content);
        if (m_detailLabel)
            m_detailLabel->setFrame(content);
    }
}

void TableViewCell::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    // Filled first so that the accessory and separator are painted over the selection colour.
    if ((m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None)
        painter.fillRect(b, m_selectedColor);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_accessory == TableViewCellAccessoryType::DisclosureIndicator) {
        QPainterPath chevron;
        // In a 320-wide cell x is 300, so the chevron runs from 296 to 303, within the strip that
        // starts at 287.
        const double x = b.right() - 20, y = b.center().y();
        chevron.moveTo(x - 4, y - 7);
        chevron.lineTo(x + 3, y);
        chevron.lineTo(x - 4, y + 7);
        painter.setPen(QPen(QColor(0xc7, 0xc7, 0xcc), 2));
        painter.drawPath(chevron);
    } else if (m_accessory == TableViewCellAccessoryType::Checkmark) {
        QPainterPath tick;
        const double x = b.right() - 22, y = b.center().y();
        tick.moveTo(x - 6, y);
        tick.lineTo(x - 1, y + 5);
        tick.lineTo(x + 8, y - 6);
        painter.setPen(QPen(QColor(0x00, 0x7a, 0xff), 2));
        painter.drawPath(tick);
    }
    // Two independent flags must agree, so setDrawsSeparator(false) keeps the line away whatever
    // setSeparator() asks for.
    if (m_separatorVisible && m_drawsSeparator) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(b.left() + m_separatorInset, b.bottom() - 0.5,
                                b.width() - m_separatorInset, 0.5),
                         m_separatorColor);
    }
}

} // namespace kit::ui
