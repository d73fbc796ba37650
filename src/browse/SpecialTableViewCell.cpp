// A topic row.
#include "browse/SpecialTableViewCell.h"

#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TopLeftLabel.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

// Draws one topic as a title, a wide picture with a count badge, and a two-line description. The
// constructor creates the views once without frames, setModel refills them each time the cell is
// reused, and layoutSubviews places them from the current width. The badge is a subview of the
// picture, so its frame is in the picture's coordinates and it is clipped with it.
SpecialTableViewCell::SpecialTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 16));
    m_titleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    contentView().addSubview(m_titleLabel);

    m_contentImageView = std::make_shared<ImageView>();
    m_contentImageView->setCornerRadius(4);
    m_contentImageView->setClipsToBounds(true);
    contentView().addSubview(m_contentImageView);

    m_countBadge = std::make_shared<View>();
    m_countBadge->setBackgroundColor(QColor(0, 0, 0, 110));
    m_countBadge->setCornerRadius(10);
    m_contentImageView->addSubview(m_countBadge);
    m_mediaCountLabel = std::make_shared<Label>();
    m_mediaCountLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 11));
    m_mediaCountLabel->setTextAlignment(Qt::AlignCenter);
    m_mediaCountLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
    m_countBadge->addSubview(m_mediaCountLabel);

    m_contentTitleLabel = std::make_shared<TopLeftLabel>();
    m_contentTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_contentTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("666666")));
    m_contentTitleLabel->setNumberOfLines(2);
    contentView().addSubview(m_contentTitleLabel);
}

// Sets every text, the picture and the badge on each call, null model included, because a reused
// cell still carries the previous topic.
void SpecialTableViewCell::setModel(model::SpecialModelPtr model) {
    m_model = std::move(model);
    // Stands in for a null model, so the text lines below need no null check of their own.
    const model::SpecialModel empty;
    const model::SpecialModel& m = m_model ? *m_model : empty;
    m_titleLabel->setText(m.specialTitle);
    // A null model clears the picture instead of showing the placeholder, which is meant for
    // topics that have one to load.
    if (m_model)
        m_contentImageView->setImageWithURL(QUrl(m.specialPic),
                                            QStringLiteral("pic_default_horizonta"));
    else
        m_contentImageView->setImage(QImage());
    m_contentTitleLabel->setText(m.specialContent);
    m_mediaCountLabel->setText(m_model ? QStringLiteral("共%1部视频").arg(m.specialMediaCount)
                                       : QString());
    m_countBadge->setHidden(!m_model);
    setNeedsLayout();
}

void SpecialTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const QRectF b = contentView().bounds();
    const double w = b.width();
    // Taken from the full width, not the picture's own w - 30, and the table's row height uses the
    // same formula; change both together.
    const double pictureHeight = w / 750 * 333;
    m_titleLabel->setFrame(QRectF(15, 10, w - 30, 24));
    m_contentImageView->setFrame(QRectF(15, 40, w - 30, pictureHeight));
    // Keeps the badge 10 from the picture's right and bottom edges. At w = 375 the picture is 345
    // by 166.5, so the badge starts at x 247 and y 136.5.
    m_countBadge->setFrame(QRectF(w - 30 - 10 - 88, pictureHeight - 10 - 20, 88, 20));
    m_mediaCountLabel->setFrame(QRectF(0, 0, 88, 20));
    m_contentTitleLabel->setFrame(QRectF(15, 40 + pictureHeight + 8, w - 30, 40));
}
