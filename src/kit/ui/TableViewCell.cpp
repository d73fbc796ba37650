// TableViewCell: see TableViewCell.h.
#include "kit/ui/TableViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"

#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

namespace {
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

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    m_accessory = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool) {
    m_selected = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool) {
    m_editing = editing;
    setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
    m_selected = false;
    m_highlighted = false;
    setNeedsDisplay();
}

void TableViewCell::setSeparator(bool visible, const QColor& color, double leftInset) {
    m_separatorVisible = visible;
    m_separatorColor = color;
    m_separatorInset = leftInset;
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    const double right = m_accessory == TableViewCellAccessoryType::None ? 0 : kAccessoryWidth;
    m_contentView->setFrame(QRectF(0, 0, b.width() - right, b.height()));
    const QRectF content = m_contentView->bounds().adjusted(kMargin, 0, -kMargin, 0);
    if (m_style == TableViewCellStyle::Subtitle && m_detailLabel) {
        if (m_textLabel)
            m_textLabel->setFrame(QRectF(content.left(), content.center().y() - 21,
                                         content.width(), 22));
        m_detailLabel->setFrame(QRectF(content.left(), content.center().y() + 2,
                                       content.width(), 16));
    } else {
        if (m_textLabel)
            m_textLabel->setFrame(content);
        if (m_detailLabel)
            m_detailLabel->setFrame(content);
    }
}

void TableViewCell::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    if ((m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None)
        painter.fillRect(b, m_selectedColor);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_accessory == TableViewCellAccessoryType::DisclosureIndicator) {
        QPainterPath chevron;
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
    if (m_separatorVisible) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(b.left() + m_separatorInset, b.bottom() - 0.5,
                                b.width() - m_separatorInset, 0.5),
                         m_separatorColor);
    }
}

} // namespace kit::ui
