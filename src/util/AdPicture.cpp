// Advertising pictures: the animation rule and the load through the image cache.
#include "util/AdPicture.h"

#include "kit/ui/ImageView.h"
#include "util/UIImage.h"

#include <QUrl>

namespace AdPicture {

bool animates(const QString& address) {
    return UIImage::animatesPictureAt(address);
}

void load(kit::ui::ImageView& view, const QString& address, const QImage& placeholder,
          std::function<void(bool ok)> done) {
    view.setAnimatesImages(animates(address));
    view.setImageWithURL(QUrl(address), placeholder, std::move(done));
}

} // namespace AdPicture
