// A hot-word row.
#include "browse/SeachHotWordsTableViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "util/UIColor.h"

using namespace kit::ui;

// Shows one word beside a small image. The constructor creates and styles the two subviews without
// frames; layoutSubviews places them from the content view's current size, and the setters fill
// them in any order.
SeachHotWordsTableViewCell::SeachHotWordsTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    m_searchIndexImageView = std::make_shared<ImageView>();
    m_searchIndexImageView->setContentMode(ContentMode::Center);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("888888")));
    contentView().addSubview(m_searchIndexImageView);
    contentView().addSubview(m_titleLabel);
}

void SeachHotWordsTableViewCell::setSearchWord(const QString& word) {
    m_searchWord = word;
    m_titleLabel->setText(word);
}

void SeachHotWordsTableViewCell::setSearchImageStr(const QString& name) {
    m_searchImageStr = name;
    // The empty name sets a null image, so a reused row loses the mark of its earlier word.
    m_searchIndexImageView->setImage(name.isEmpty() ? QImage() : Resources::image(name));
}

void SeachHotWordsTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const QRectF b = contentView().bounds();
    m_searchIndexImageView->setFrame(QRectF(12, (b.height() - 18) / 2, 16, 18));
    // Starts 10 after the image (12 + 16 + 10) and ends 12 before the right edge: 325 wide in a
    // row of 375.
    m_titleLabel->setFrame(QRectF(38, 0, b.width() - 50, b.height()));
}
