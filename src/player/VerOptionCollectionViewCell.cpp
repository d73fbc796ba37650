// VerOptionCollectionViewCell: see VerOptionCollectionViewCell.h.
#include "player/VerOptionCollectionViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

// Draws one rounded chip with a single label and recolours its text with the selection. The text
// handed in is also the key by which the picker decides whether the chip is marked.
VerOptionCollectionViewCell::VerOptionCollectionViewCell(const QString& reuseIdentifier)
    : kit::ui::CollectionViewCell(reuseIdentifier) {
    setBackgroundColor(UIColor::hexString(QStringLiteral("f3f3f3"), 0.15));
    setCornerRadius(6);
    setClipsToBounds(true);
    m_titleLabel = std::make_shared<kit::ui::Label>();
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Medium"), 15));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_titleLabel->setTextAlignment(Qt::AlignHCenter);
    contentView().addSubview(m_titleLabel);
}

void VerOptionCollectionViewCell::setMediaIndex(const QString& text) {
    // Kept beside the label because the picker reads it back and compares it with the playing
    // title.
    m_mediaIndex = text;
    m_titleLabel->setText(text);
}

void VerOptionCollectionViewCell::setSelected(bool selected) {
    // The base class records the state first; only the text colour is added here, and the
    // background stays the same.
    kit::ui::CollectionViewCell::setSelected(selected);
    m_titleLabel->setTextColor(
        UIColor::hexString(selected ? QStringLiteral("ffad43") : QStringLiteral("ffffff")));
}

void VerOptionCollectionViewCell::layoutSubviews() {
    kit::ui::CollectionViewCell::layoutSubviews();
    // The label fills the whole chip, so its text is centred across the full width at whatever
    // size the layout gives.
    m_titleLabel->setFrame(QRectF(QPointF(0, 0), bounds().size()));
}
