// The pictures (and the advertising video, as "video/mp4") the backend serves under /static/: a
// file of that name from the demo media folder (<media>/static/...) when one exists, else a
// picture made for the address: its own colour (from the address) with its name drawn on it,
// sized by its folder (cover: poster, card: landscape card, icon, strip: advertising strip, ad:
// full screen, avatar, banner), as an animated GIF when the address ends in "gif" (any case) and
// a PNG otherwise. The same address always gives the same
// bytes, so pictures can be told apart in screenshots and compared in tests.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace backend {

struct StaticPicture {
    QByteArray bytes;
    QByteArray contentType;
};

// `path` is the request path ("/static/cover/1001.png"). nullopt for a path that leaves the
// static folder.
std::optional<StaticPicture> staticPicture(const QString& path, const QString& mediaDir);

// An animated GIF of the frames (all of one size; colours reduced to a fixed palette), each shown
// for `delayMs`, looping forever.
QByteArray encodeGif(const std::vector<QImage>& frames, int delayMs);

} // namespace backend
