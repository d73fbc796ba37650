// A history chip.
#include "browse/SearchHistroyCollectionViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "util/UIColor.h"

#include <cmath>

using namespace kit::ui;

// Shows one search word in a grey-bordered pill whose corner radius is half its height. A host
// sets the word first and asks for the size afterwards, because the width is measured from the
// label's current text.
SearchHistroyCollectionViewCell::SearchHistroyCollectionViewCell(const QString& reuseIdentifier)
    : CollectionViewCell(reuseIdentifier) {
    const QColor grey = UIColor::hexString(QStringLiteral("666666"));
    setClipsToBounds(true);
    setCornerRadius(kHeight / 2);
    setBorderWidth(0.3);
    setBorderColor(grey);
    m_searchTitlabel = std::make_shared<Label>();
    m_searchTitlabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_searchTitlabel->setTextColor(grey);
    m_searchTitlabel->setTextAlignment(Qt::AlignHCenter);
    contentView().addSubview(m_searchTitlabel);
}

void SearchHistroyCollectionViewCell::setKeyword(const QString& keyword) {
    m_keyword = keyword;
    m_searchTitlabel->setText(keyword);
    setNeedsLayout();
    layoutIfNeeded();
}

QSizeF SearchHistroyCollectionViewCell::sizeForCell() const {
    // Rounded up so that a fraction does not cut the word: a natural width of 40.2 becomes 41 and
    // the chip 71 wide, of which layoutSubviews takes 15 off each side.
    const QSizeF natural = m_searchTitlabel->sizeThatFits(QSizeF(1e6, kHeight));
    return QSizeF(std::ceil(natural.width()) + 30, kHeight);
}

void SearchHistroyCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    m_searchTitlabel->setFrame(contentView().bounds().adjusted(15, 0, -15, 0));
}
