// Fonts by the names the screens use. "PingFangSC-Regular", "-Medium", "-Semibold" (and the other
// PingFang weights) and the system font all map to one pinned family, Noto Sans CJK SC, at the
// matching weight, so text renders the same whatever fontconfig would fall back to. Sizes are
// points, which are our pixels at scale 1.
#pragma once

#include <QFont>
#include <QString>

namespace kit::ui::Fonts {

// The pinned family.
QString family();
// A font by its platform name; an unknown name gets the regular weight.
QFont named(const QString& name, double size);
QFont system(double size);
QFont boldSystem(double size);
QFont systemWithWeight(double size, QFont::Weight weight);

} // namespace kit::ui::Fonts
