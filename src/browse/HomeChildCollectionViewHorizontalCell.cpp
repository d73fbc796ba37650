// The horizontal card: what it builds once, and what each model and look change.
#include "browse/HomeChildCollectionViewHorizontalCell.h"

#include "browse/PosterBadge.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TopLeftLabel.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

namespace {

// Under the picture: gap, title, gap, subtitle; the rest is the space under the card. The plain
// card reserves 62 points under its picture, the gold one (no subtitle) 41.
constexpr double kGap = 8;
constexpr double kTextInset = 4;
constexpr double kTitleHeight = 18;
constexpr double kSubtitleGap = 5;
constexpr double kSubtitleHeight = 15;

} // namespace

HomeChildCollectionViewHorizontalCell::HomeChildCollectionViewHorizontalCell(
    const QString& reuseIdentifier)
    : CollectionViewCell(reuseIdentifier) {
    m_mediaImageView = std::make_shared<ImageView>();
    m_mediaImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_mediaImageView->setClipsToBounds(true);
    m_mediaImageView->setBackgroundColor(UIColor::hexString(QStringLiteral("eeeeee")));
    contentView().addSubview(m_mediaImageView);

    m_mediaScoreSubView = std::make_shared<View>();
    m_mediaScoreSubView->setBackgroundColor(QColor(0, 0, 0, 120));
    m_mediaScoreSubView->setClipsToBounds(true);
    m_mediaScoreLabel = std::make_shared<Label>();
    m_mediaScoreLabel->setTextAlignment(Qt::AlignRight);
    m_mediaScoreSubView->addSubview(m_mediaScoreLabel);
    // Inside the picture, so the picture's rounded corners clip it.
    m_mediaImageView->addSubview(m_mediaScoreSubView);

    m_mediaTitleLabel = std::make_shared<TopLeftLabel>();
    m_mediaTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 14));
    m_mediaTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    contentView().addSubview(m_mediaTitleLabel);

    m_mediaSubTitleLabel = std::make_shared<Label>();
    m_mediaSubTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
    m_mediaSubTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("aaaaaa")));
    contentView().addSubview(m_mediaSubTitleLabel);
}

void HomeChildCollectionViewHorizontalCell::setModel(model::MediaModelPtr model) {
    if (!model)
        return;
    m_model = model;
    const model::MediaModel& m = *model;
    m_mediaImageView->setImageWithURL(QUrl(m.vod_pic), QStringLiteral("pic_default_vertical"));
    m_mediaTitleLabel->setText(m.vod_name);
    m_mediaSubTitleLabel->setText(m.vod_sub_title);
    const PosterBadge badge = posterBadge(m, PosterBadgeHost::Card);
    m_mediaScoreLabel->setText(badge.text);
    m_mediaScoreLabel->setTextColor(badge.color);
    m_mediaScoreLabel->setFont(badge.font);
    setNeedsLayout();
}

void HomeChildCollectionViewHorizontalCell::setTmpLayer(bool gold) {
    m_tmpLayer = gold;
    m_mediaImageView->setClipsToBounds(true);
    m_mediaImageView->setCornerRadius(gold ? 5 : 0);
    m_mediaSubTitleLabel->setHidden(gold);
    m_mediaScoreSubView->setClipsToBounds(true);
    m_mediaTitleLabel->setTextColor(
        UIColor::hexString(gold ? QStringLiteral("333333") : QStringLiteral("666666")));
    setNeedsLayout();
}

void HomeChildCollectionViewHorizontalCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const QRectF b = contentView().bounds();
    const double below = m_mediaSubTitleLabel->isHidden() ? 41 : 62;
    const double pictureHeight = std::max(0.0, b.height() - below);
    m_mediaImageView->setFrame(QRectF(0, 0, b.width(), pictureHeight));
    const double textWidth = m_mediaScoreLabel->text().isEmpty()
                                 ? 0
                                 : m_mediaScoreLabel->sizeThatFits(QSizeF(1e6, 1e6)).width();
    const QRectF badge = posterBadgeFrame(textWidth, QSizeF(b.width(), pictureHeight));
    m_mediaScoreSubView->setFrame(badge);
    m_mediaScoreLabel->setFrame(QRectF(kPosterBadgePadding, 0,
                                       std::max(0.0, badge.width() - 2 * kPosterBadgePadding),
                                       badge.height()));
    const double titleTop = pictureHeight + kGap;
    m_mediaTitleLabel->setFrame(
        QRectF(kTextInset, titleTop, b.width() - 2 * kTextInset, kTitleHeight));
    m_mediaSubTitleLabel->setFrame(QRectF(kTextInset, titleTop + kTitleHeight + kSubtitleGap,
                                          b.width() - 2 * kTextInset, kSubtitleHeight));
}
