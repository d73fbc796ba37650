// A filter entry.
#include "browse/SiftCustmCollectionViewCell.h"

#include "kit/ui/AttributedText.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextLayout.h"
#include "util/UIColor.h"

#include <cmath>

using namespace kit::ui;

namespace {
// Shows one filter entry as a rounded, centred label whose colours follow a chosen flag. Measuring
// and drawing share the font below, so a width computed before a cell exists suits the text shown
// later. Setting a record and selecting the cell both end in the same recolouring step.
QFont entryFont() {
    return Fonts::named(QStringLiteral("PingFangSC-Medium"), 15);
}
} // namespace

SiftCustmCollectionViewCell::SiftCustmCollectionViewCell(const QString& reuseIdentifier)
    : CollectionViewCell(reuseIdentifier) {
    // Half of the 27-high cell, which rounds both ends into half circles.
    setCornerRadius(13.5);
    setClipsToBounds(true);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFont(entryFont());
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    contentView().addSubview(m_titleLabel);
    updateSeletedType(false);
}

double SiftCustmCollectionViewCell::widthFor(const QString& title) {
    TextLayout layout;
    layout.set(AttributedText(title), entryFont(), Qt::black, Qt::AlignLeft, 1);
    // Measured against a huge width, so the title does not wrap. A width of 30.2 becomes 31 and
    // gives 56.
    return std::ceil(layout.sizeFor(1e6).width()) + 25;
}

void SiftCustmCollectionViewCell::setModel(SiftModelPtr model) {
    m_model = std::move(model);
    m_titleLabel->setText(m_model ? m_model->title : QString());
    // A null record gives empty text and the plain look, so a reused cell keeps nothing of its
    // former record.
    updateSeletedType(m_model && m_model->selected);
}

void SiftCustmCollectionViewCell::updateSeletedType(bool selected) {
    m_titleLabel->setTextColor(
        UIColor::hexString(selected ? QStringLiteral("ffffff") : QStringLiteral("333333")));
    setBackgroundColor(
        UIColor::hexString(selected ? QStringLiteral("ffad43") : QStringLiteral("ffffff")));
}

void SiftCustmCollectionViewCell::setSelected(bool selected) {
    CollectionViewCell::setSelected(selected);
    // The grid clears its own selection on reuse; the record's choice still shows.
    updateSeletedType(selected || (m_model && m_model->selected));
}

void SiftCustmCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    m_titleLabel->setFrame(contentView().bounds());
}
