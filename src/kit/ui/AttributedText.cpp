// AttributedText building helpers.
#include "kit/ui/AttributedText.h"

namespace kit::ui {

// A run is recorded only when a colour or font is given. Its start is the text's length before
// `part` is added, so the run must be pushed before the text grows: appending "cd" to "ab" gives
// start 2, length 2.
AttributedText& AttributedText::append(const QString& part, std::optional<QColor> color,
                                       std::optional<QFont> font) {
    if (color || font)
        runs.push_back(
            Run{static_cast<int>(text.size()), static_cast<int>(part.size()), color, font});
    text += part;
    return *this;
}

AttributedText& AttributedText::setColor(int start, int length, const QColor& color) {
    // The range is stored as given, without clamping to the text. Being pushed last, it wins over
    // earlier runs it overlaps.
    runs.push_back(Run{start, length, color, std::nullopt});
    return *this;
}

AttributedText& AttributedText::setFont(int start, int length, const QFont& font) {
    runs.push_back(Run{start, length, std::nullopt, font});
    return *this;
}

} // namespace kit::ui
