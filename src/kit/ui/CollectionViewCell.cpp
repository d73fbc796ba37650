// CollectionViewCell: see CollectionViewCell.h.
#include "kit/ui/CollectionViewCell.h"

namespace kit::ui {

CollectionViewCell::CollectionViewCell(const QString& reuseIdentifier)
    : CollectionReusableView(reuseIdentifier) {
    m_contentView = std::make_shared<View>();
    addSubview(m_contentView);
}

void CollectionViewCell::setSelected(bool selected) {
    m_selected = selected;
    setNeedsDisplay();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void CollectionViewCell::prepareForReuse() {
    m_selected = false;
    m_highlighted = false;
}

void CollectionViewCell::layoutSubviews() {
    m_contentView->setFrame(QRectF(QPointF(0, 0), bounds().size()));
    View::layoutSubviews();
}

} // namespace kit::ui
