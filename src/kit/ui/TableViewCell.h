// TableViewCell: one row of a table: a content view for the row's own subviews, an optional
// text label and detail label, the selected and highlighted looks, an accessory mark and the
// separator line the table asks for. Cells are reused: prepareForReuse() runs before a cell is
// handed out again.
#pragma once

#include "kit/ui/View.h"

#include <QString>

namespace kit::ui {

class Label;

enum class TableViewCellStyle { Default, Subtitle, Value1 };
enum class TableViewCellSelectionStyle { None, Default };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    explicit TableViewCell(const QString& reuseIdentifier = {},
                           TableViewCellStyle style = TableViewCellStyle::Default);
    ~TableViewCell() override;

    const QString& reuseIdentifier() const { return m_reuseIdentifier; }
    View& contentView() { return *m_contentView; }
    // Created on first use, inside the content view.
    Label& textLabel();
    Label& detailTextLabel();

    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    QColor selectedBackgroundColor() const { return m_selectedColor; }
    void setSelectedBackgroundColor(const QColor& color);
    TableViewCellAccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(TableViewCellAccessoryType type);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);

    // Called before the table hands the cell out again.
    virtual void prepareForReuse();

    // Set by the table.
    void setSeparator(bool visible, const QColor& color, double leftInset);

    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }

private:
    QString m_reuseIdentifier;
    TableViewCellStyle m_style;
    ViewPtr m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailLabel;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    QColor m_selectedColor{0xd9, 0xd9, 0xd9};
    TableViewCellAccessoryType m_accessory = TableViewCellAccessoryType::None;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_separatorVisible = false;
    QColor m_separatorColor;
    double m_separatorInset = 15;
};

} // namespace kit::ui
