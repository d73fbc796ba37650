// The badge rule of the title pictures.
#include "browse/PosterBadge.h"

#include "kit/ui/Fonts.h"
#include "model/MediaModel.h"
#include "util/UIColor.h"

// Turns a title's update_info and vod_scroe into badge text, colour and font, and works out the
// badge box from the text's width. The badge starts out white and empty, and the branches change
// only what differs.
PosterBadge posterBadge(const model::MediaModel& media, PosterBadgeHost host) {
    using kit::ui::Fonts::named;
    const double plainSize = host == PosterBadgeHost::Poster ? 11 : 10;
    PosterBadge badge{QString(), UIColor::hexString(QStringLiteral("ffffff")),
                      named(QStringLiteral("PingFangSC-Medium"), plainSize)};
    if (media.update_info == QLatin1String("0000")) {
        bool number = false;
        // The number only decides the branch: "8.50" is shown as "8.50", while "0.0" and "abc" get
        // the fallback text.
        const double rating = media.vod_scroe.trimmed().toDouble(&number);
        if (number && rating != 0) {
            badge.text = media.vod_scroe;
            badge.color = UIColor::hexString(QStringLiteral("f7b956"));
            badge.font = named(QStringLiteral("PingFangSC-Semibold"), 12);
        } else {
            badge.text = QStringLiteral("暂无评分");
        }
    } else if (!media.update_info.isNull()) {
        badge.text = media.update_info;
    }
    return badge;
}

QRectF posterBadgeFrame(double textWidth, const QSizeF& picture) {
    constexpr double kHeight = 18;
    constexpr double kMargin = 4;
    // On a 100 by 140 picture, a text 30 wide gives a box 40 wide at (56, 118); one 200 wide is
    // capped at 92.
    const double width = textWidth <= 0 ? 0
                                        : std::min(textWidth + 2 * kPosterBadgePadding,
                                                   picture.width() - 2 * kMargin);
    return QRectF(picture.width() - kMargin - width, picture.height() - kMargin - kHeight,
                  std::max(0.0, width), kHeight);
}
