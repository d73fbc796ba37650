// CollectionReusableView and CollectionViewCell: the views a collection view hands out by reuse
// identifier: section headers and footers, and item cells with a content view and the selected
// and highlighted states (subclasses draw their own looks for them).
#pragma once

#include "kit/ui/View.h"

#include <QString>

namespace kit::ui {

class CollectionReusableView : public View {
public:
    explicit CollectionReusableView(const QString& reuseIdentifier = {})
        : m_reuseIdentifier(reuseIdentifier) {}
    const QString& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString& identifier) { m_reuseIdentifier = identifier; }
    // Called before the collection hands the view out again.
    virtual void prepareForReuse() {}

private:
    QString m_reuseIdentifier;
};

class CollectionViewCell : public CollectionReusableView {
public:
    explicit CollectionViewCell(const QString& reuseIdentifier = {});
    View& contentView() { return *m_contentView; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    ViewPtr m_contentView;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace kit::ui
