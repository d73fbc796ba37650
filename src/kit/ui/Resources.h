// Images by name from the program's resources folder (PNG or SVG artwork of our own). The folder
// is found beside the executable (resources/ next to it or one level up) or, for builds run from
// the tree, in the source tree; VELMORA_RESOURCES overrides both. A name that does not exist is
// reported on the console and to the missing-resource handler, which tests turn into a failure.
#pragma once

#include "kit/ui/AnimatedImage.h"

#include <QImage>
#include <QString>

#include <functional>

namespace kit::ui::Resources {

// The resources folder (without trailing slash); empty when none was found.
QString folder();
void setFolder(const QString& folder);

// The image called `name` ("ic_nav_back", or with an extension), at `scale` pixels per point for
// SVG artwork (PNG files named name@2x.png are preferred at scale 2). Null when missing.
QImage image(const QString& name, double scale = 2);
bool exists(const QString& name);
// The frames of the image called `name` (a ".gif" is found by its bare name); a still image is
// one frame. Empty, and reported as missing, when there is none.
AnimatedImage animatedImage(const QString& name, double scale = 1);

// Called with the name of every image asked for that does not exist.
using MissingHandler = std::function<void(const QString& name)>;
void setMissingHandler(MissingHandler handler);

} // namespace kit::ui::Resources
