// The badge on a title's picture: its rating, its update text or nothing, by one rule that the
// poster cell, the horizontal card and the search result row share. Only the fonts differ by host.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

namespace model {
struct MediaModel;
}

struct PosterBadge {
    QString text;
    QColor color;
    QFont font;
};

// The font of the non-rating texts ("暂无评分", an update text, nothing): PingFangSC-Medium 11
// on posters, 10 on horizontal cards. A rating is always PingFangSC-Semibold 12.
enum class PosterBadgeHost { Poster, Card };

// "update_info" exactly "0000" shows the rating ("vod_scroe" as it stands) in "f7b956" when it
// reads as a number other than 0, else "暂无评分"; any other update text is shown as it stands;
// a missing one shows nothing. Both in white.
PosterBadge posterBadge(const model::MediaModel& media, PosterBadgeHost host);

// Where the badge box goes on a picture of `pictureSize`: at its bottom-right corner, as wide as
// a text of `textWidth` (no box for an empty text).
QRectF posterBadgeFrame(double textWidth, const QSizeF& pictureSize);
// The text's place inside the box.
constexpr double kPosterBadgePadding = 5;
