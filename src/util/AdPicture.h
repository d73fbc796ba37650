// Advertising pictures by the one rule of UIImage::animatesPictureAt: an address ending in "gif"
// (exactly those lower-case letters) plays as an animation; any other address shows a still
// picture, even when the data behind it is an animated GIF ("x.GIF", "x.gif?a=1" show their
// first frame). Hosts of such pictures load them through here, in the image view's still mode.
#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace kit::ui {
class ImageView;
}

namespace AdPicture {

// True when the picture at `address` is to animate (UIImage::animatesPictureAt).
bool animates(const QString& address);

// Loads `address` into `view` through the image cache (asynchronous, decoded off the main thread),
// in the still mode unless the address animates. `done` (optional) runs with the result. A later
// load on the same view, or cancelImageLoad(), drops a load still on its way.
void load(kit::ui::ImageView& view, const QString& address, const QImage& placeholder = QImage(),
          std::function<void(bool ok)> done = {});

} // namespace AdPicture
