// SearchBar: the platform's small search bar: a rounded grey box holding a magnifier and a
// one-line text field. While the field is empty and not being edited, the magnifier and the
// placeholder sit together in the middle of the box, as the platform draws them; once editing
// begins or text is present they move to the left. The platform has an unpublished switch that
// keeps them at the left all the time (setCenterPlaceholder(false)).
#pragma once

#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <QString>

#include <memory>

namespace kit::ui {

class ImageView;

class SearchBar : public View {
public:
    static constexpr double kHeight = 44; // the platform's default height
    explicit SearchBar(const QRectF& frame = {});
    ~SearchBar() override;

    QString placeholder() const { return m_field->placeholder(); }
    void setPlaceholder(const QString& placeholder);
    QString text() const { return m_field->text(); }
    void setText(const QString& text);
    // The field inside the box (delegate, events, focus).
    TextField& searchField() { return *m_field; }
    ImageView& searchIcon() { return *m_icon; }

    // The unpublished switch: false keeps the magnifier and the placeholder at the left.
    bool centersPlaceholder() const { return m_centersPlaceholder; }
    void setCenterPlaceholder(bool centers);
    // The rounded box, and where the placeholder text is drawn now, in the bar's coordinates.
    QRectF boxRect() const;
    QRectF placeholderRect() const;

    void layoutSubviews() override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }

private:
    bool placeholderCentred() const;

    std::shared_ptr<TextField> m_field;
    std::shared_ptr<ImageView> m_icon;
    bool m_centersPlaceholder = true;
};

} // namespace kit::ui
