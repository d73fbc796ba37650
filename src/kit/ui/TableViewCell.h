// TableViewCell: one row of a table: a content view for the row's own subviews, an optional
// text label and detail label, the selected and highlighted looks, an accessory mark and the
// separator line the table asks for. Cells are reused: prepareForReuse() runs before a cell is
// handed out again. Row options: a row may refuse the separator line, leave a gap below itself,
// and show pictures of its own as the selection marks of the table's multiple selection while
// the table is editing (the content then slides right to make room for them).
#pragma once

#include "kit/ui/View.h"

#include <QImage>
#include <QString>

namespace kit::ui {

class ImageView;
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

    // ---- row options ----
    // false: the row never draws a separator line, whatever the table asks.
    bool drawsSeparator() const { return m_drawsSeparator; }
    void setDrawsSeparator(bool draws);
    // Points the table takes off the bottom of the row's frame: a gap between rows that shows
    // the table's background.
    double rowGap() const { return m_rowGap; }
    void setRowGap(double gap);
    // The pictures of the selection mark (selected and not) while the table edits with multiple
    // selection; without both the row shows no mark.
    void setEditingSelectionMarks(const QImage& selected, const QImage& unselected);
    // The mark on show (nullptr while none is shown).
    ImageView* editingSelectionMark() const;
    // The width the mark takes at the row's left.
    static constexpr double kEditingMarkWidth = 38;

    // Set by the table.
    void setSeparator(bool visible, const QColor& color, double leftInset);
    void setMultipleSelectionEditing(bool on);

    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }

private:
    bool marksShown() const;
    void updateMark();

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
    bool m_drawsSeparator = true;
    double m_rowGap = 0;
    QImage m_markSelected;
    QImage m_markUnselected;
    bool m_multipleSelectionEditing = false;
    std::shared_ptr<ImageView> m_mark;
};

} // namespace kit::ui
