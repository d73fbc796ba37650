// AlertLinkListTableViewCell: see AlertLinkListTableViewCell.h.
#include "player/AlertLinkListTableViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "util/UIColor.h"

// Draws one list row with a title on the left, a selection image on the right and a thin line
// along the bottom. The constructor creates the three views without frames and starts with the
// unselected image. After that setSelected only swaps the image, and layoutSubviews places
// everything from the content view's current size.
AlertLinkListTableViewCell::AlertLinkListTableViewCell(const QString& reuseIdentifier)
    : kit::ui::TableViewCell(reuseIdentifier) {
    // The image alone shows the selection, so the built-in highlight is turned off.
    setSelectionStyle(kit::ui::TableViewCellSelectionStyle::None);
    m_titleLabel = std::make_shared<kit::ui::Label>();
    m_titleLabel->setFont(kit::ui::Fonts::named(QStringLiteral("PingFangSC-Regular"), 15));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    contentView().addSubview(m_titleLabel);
    m_selectImageView = std::make_shared<kit::ui::ImageView>();
    m_selectImageView->setContentMode(kit::ui::ContentMode::ScaleAspectFit);
    m_selectImageView->setImage(kit::ui::Resources::image(QStringLiteral("ic_vedio_ssl")));
    contentView().addSubview(m_selectImageView);
    m_line = std::make_shared<kit::ui::View>();
    m_line->setBackgroundColor(UIColor::hexString(QStringLiteral("eeeeee")));
    contentView().addSubview(m_line);
}

void AlertLinkListTableViewCell::setSelected(bool selected, bool animated) {
    kit::ui::TableViewCell::setSelected(selected, animated);
    m_selectImageView->setImage(kit::ui::Resources::image(
        selected ? QStringLiteral("ic_vedio_sslp") : QStringLiteral("ic_vedio_ssl")));
}

void AlertLinkListTableViewCell::layoutSubviews() {
    kit::ui::TableViewCell::layoutSubviews();
    const QSizeF size = contentView().bounds().size();
    // In a row of 375 by 50 the title runs from 20 to 331, the image sits at 335, 15 and the line
    // spans 20 to 355 at 49.5. The max() calls keep widths from going negative while the row is
    // still narrower than its margins.
    m_titleLabel->setFrame(QRectF(20, 0, std::max(0.0, size.width() - 64), size.height()));
    m_selectImageView->setFrame(QRectF(size.width() - 40, size.height() / 2 - 10, 20, 20));
    m_line->setFrame(QRectF(20, size.height() - 0.5, std::max(0.0, size.width() - 40), 0.5));
}
