// Helpers shared by the view kit's tests: pixel reads and a screenshot folder under the build.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace uitest {

// The colour at (x, y) in pixels, un-premultiplied.
QColor pixel(const QImage& image, int x, int y);
// <build>/screenshots/ui (created).
QString screenshotFolder();
// Makes a missing image resource fail the running test (installed for every test binary run).
void installMissingResourceCheck();
// Fails the running test when an image resource is missing, unless `allow` is in effect.
struct AllowMissingResources {
    AllowMissingResources();
    ~AllowMissingResources();
};

} // namespace uitest
