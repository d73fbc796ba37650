// AllTopSelectCollectionViewCell: see AllTopSelectCollectionViewCell.h.
#include "player/AllTopSelectCollectionViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

// Shows one title in a label that fills the cell, with the colour following the selected state.
// Text and colour are set independently, so setShowTitle() and setSelected() may come in either
// order.
AllTopSelectCollectionViewCell::AllTopSelectCollectionViewCell(const QString& reuseIdentifier)
    : kit::ui::CollectionViewCell(reuseIdentifier) {
    m_titleLabel = std::make_shared<kit::ui::Label>();
    // AllSelectTopView::tabWidth() measures with these same two constants; a different font here
    // would no longer fit the tab widths.
    m_titleLabel->setFont(kit::ui::Fonts::named(kFontName, kFontSize));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("737373")));
    m_titleLabel->setTextAlignment(Qt::AlignHCenter);
    contentView().addSubview(m_titleLabel);
}

void AllTopSelectCollectionViewCell::setShowTitle(const QString& title) {
    m_showTitle = title;
    m_titleLabel->setText(title);
}

void AllTopSelectCollectionViewCell::setSelected(bool selected) {
    // The base class keeps the selected state itself; this override only adds the colour.
    kit::ui::CollectionViewCell::setSelected(selected);
    m_titleLabel->setTextColor(
        UIColor::hexString(selected ? QStringLiteral("ffad43") : QStringLiteral("737373")));
}

void AllTopSelectCollectionViewCell::layoutSubviews() {
    kit::ui::CollectionViewCell::layoutSubviews();
    m_titleLabel->setFrame(QRectF(QPointF(0, 0), bounds().size()));
}
