// Font names to the pinned family and weight.
#include "kit/ui/Fonts.h"

#include <cmath>

namespace kit::ui::Fonts {

// Builds every font from one family, varying only pixel size and weight; named() picks the weight
// from the end of the name and leaves the rest to systemWithWeight().
QString family() {
    return QStringLiteral("Noto Sans CJK SC");
}

QFont systemWithWeight(double size, QFont::Weight weight) {
    QFont f(family());
    f.setFamilies({family()});
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Qt rejects pixel sizes of zero or below, hence the floor: 13.5 becomes 14, 0.3 becomes 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    return f;
}

QFont named(const QString& name, double size) {
    static const struct {
        const char* suffix;
        QFont::Weight weight;
    } weights[] = {
        {"-Ultralight", QFont::ExtraLight},
        {"-Thin", QFont::Thin},
        {"-Light", QFont::Light},
        {"-Regular", QFont::Normal},
        {"-Medium", QFont::Medium},
        {"-Semibold", QFont::DemiBold},
        {"-Bold", QFont::Bold},
    };
    // The hyphen is part of each suffix, so "-Light" cannot match a name ending in "-Ultralight".
    for (const auto& w : weights)
        if (name.endsWith(QLatin1String(w.suffix), Qt::CaseInsensitive))
            return systemWithWeight(size, w.weight);
    return systemWithWeight(size, QFont::Normal);
}

QFont system(double size) {
    return systemWithWeight(size, QFont::Normal);
}
QFont boldSystem(double size) {
    return systemWithWeight(size, QFont::Bold);
}

} // namespace kit::ui::Fonts
