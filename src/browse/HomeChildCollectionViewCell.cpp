// The poster cell: what it builds once, and what each model and look change.
#include "browse/HomeChildCollectionViewCell.h"

#include "browse/PosterBadge.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TopLeftLabel.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <QUrl>

using namespace kit::ui;

namespace {

constexpr double kTitleGap = 8; // between the picture and the title

} // namespace

HomeChildCollectionViewCell::HomeChildCollectionViewCell(const QString& reuseIdentifier)
    : CollectionViewCell(reuseIdentifier) {
    m_mediaImageView = std::make_shared<ImageView>();
    m_mediaImageView->setContentMode(ContentMode::ScaleAspectFill);
    m_mediaImageView->setClipsToBounds(true);
    m_mediaImageView->setBackgroundColor(UIColor::hexString(QStringLiteral("eeeeee")));
    contentView().addSubview(m_mediaImageView);

    m_mediaScoreView = std::make_shared<View>();
    m_mediaScoreView->setBackgroundColor(QColor(0, 0, 0, 120));
    m_mediaScoreView->setClipsToBounds(true);
    m_mediaScoreLabel = std::make_shared<Label>();
    m_mediaScoreLabel->setTextAlignment(Qt::AlignRight);
    m_mediaScoreView->addSubview(m_mediaScoreLabel);
    // Inside the picture, so the picture's rounded corners clip it.
    m_mediaImageView->addSubview(m_mediaScoreView);

    m_playProgressLabel = std::make_shared<Label>();
    m_playProgressLabel->setHidden(true);
    contentView().addSubview(m_playProgressLabel);

    m_mediaTitleLabel = std::make_shared<TopLeftLabel>();
    m_mediaTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 13));
    m_mediaTitleLabel->setTextColor(UIColor::hexString(QStringLiteral("333333")));
    m_mediaTitleLabel->setNumberOfLines(2);
    contentView().addSubview(m_mediaTitleLabel);

    m_selectView = std::make_shared<View>();
    m_selectView->setBackgroundColor(QColor(255, 255, 255, 120));
    m_selectView->setHidden(true);
    m_selectImageView = std::make_shared<ImageView>();
    m_selectImageView->setImageNamed(QStringLiteral("ic_checkbox_none"));
    m_selectView->addSubview(m_selectImageView);
    contentView().addSubview(m_selectView);
}

void HomeChildCollectionViewCell::setModel(model::MediaModelPtr model) {
    if (!model)
        return;
    m_model = model;
    const model::MediaModel& m = *model;
    m_mediaTitleHeight = 40;
    m_mediaTitleLabel->setNumberOfLines(2);
    m_mediaImageView->setImageWithURL(QUrl(m.vod_pic), QStringLiteral("pic_default_vertical"));
    m_mediaTitleLabel->setText(m.vod_name);

    const PosterBadge badge = posterBadge(m, PosterBadgeHost::Poster);
    m_mediaScoreLabel->setText(badge.text);
    m_mediaScoreLabel->setTextColor(badge.color);
    m_mediaScoreLabel->setFont(badge.font);

    m_selectView->setHidden(!m.isEdit);
    m_selectImageView->setImageNamed(m.isSelect ? QStringLiteral("ic_checkbox")
                                                : QStringLiteral("ic_checkbox_none"));

    if (!m.play_progress.isEmpty()) {
        m_mediaScoreLabel->setTextColor(UIColor::hexString(QStringLiteral("ffffff")));
        m_mediaScoreLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Semibold"), 11));
        m_mediaScoreLabel->setText(
            QStringLiteral("%1/%2").arg(Tools::timeformatFromSeconds(m.nowTime / 1000),
                                        Tools::timeformatFromSeconds(m.totalTime / 1000)));
    }

    if (m.isMediaUserCardInfo) {
        m_mediaTitleLabel->setFont(Fonts::named(QStringLiteral("PingFangSC-Regular"), 12));
        m_mediaTitleHeight = 12;
        m_mediaTitleLabel->setNumberOfLines(1);
        m_titleLeftSpace = 0;
    }
    setNeedsLayout();
}

void HomeChildCollectionViewCell::setTmpLayer(bool gold) {
    m_tmpLayer = gold;
    const double radius = gold ? 5 : 0;
    m_mediaImageView->setClipsToBounds(true);
    m_mediaImageView->setCornerRadius(radius);
    m_mediaScoreView->setClipsToBounds(true);
    m_mediaScoreView->setCornerRadius(radius);
    m_mediaTitleLabel->setTextColor(
        UIColor::hexString(gold ? QStringLiteral("333333") : QStringLiteral("666666")));
}

void HomeChildCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const QRectF b = contentView().bounds();
    const double pictureHeight = std::max(0.0, b.height() - m_mediaTitleHeight - 2 * kTitleGap);
    m_mediaImageView->setFrame(QRectF(0, 0, b.width(), pictureHeight));
    const double textWidth = m_mediaScoreLabel->text().isEmpty()
                                 ? 0
                                 : m_mediaScoreLabel->sizeThatFits(QSizeF(1e6, 1e6)).width();
    const QRectF badge = posterBadgeFrame(textWidth, QSizeF(b.width(), pictureHeight));
    m_mediaScoreView->setFrame(badge);
    m_mediaScoreLabel->setFrame(QRectF(kPosterBadgePadding, 0,
                                       std::max(0.0, badge.width() - 2 * kPosterBadgePadding),
                                       badge.height()));
    m_playProgressLabel->setFrame(m_mediaScoreView->frame());
    // The compact title's room (12) is less than its line: the picture keeps that room and the
    // label reaches down into the gap under it, where glyphs free to pass the bounds would fall;
    // our labels never draw outside their bounds.
    const double titleWidth = b.width() - 2 * m_titleLeftSpace;
    const double titleHeight = std::max(
        m_mediaTitleHeight, m_mediaTitleLabel->sizeThatFits(QSizeF(titleWidth, 1e6)).height());
    m_mediaTitleLabel->setFrame(
        QRectF(m_titleLeftSpace, pictureHeight + kTitleGap, titleWidth, titleHeight));
    m_selectView->setFrame(b);
    m_selectImageView->setFrame(QRectF(b.width() - 28, 6, 22, 22));
}
