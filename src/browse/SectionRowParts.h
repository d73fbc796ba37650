// Pieces the two section rows share: the "更多" button, the look's colours and gradient, and the
// screen width the rows size themselves from.
#pragma once

#include <QImage>
#include <QSizeF>

#include <memory>

namespace kit::ui {
class Button;
}

namespace SectionRowParts {

// The main screen's width in points (the rows size from the screen, not from their table).
double screenWidth();
// "更多" in PingFangSC-Medium 14, grey, with the image after the title.
std::shared_ptr<kit::ui::Button> makeMoreButton();
// The look's "更多" colour and image.
void styleMoreButton(kit::ui::Button& button, bool gold);
// The gold look's left-to-right gradient ("ffc600", "ffd500", "ffc600") of `size`; a row that has
// no size yet takes the screen's width (the gradient does not change down the row).
QImage goldGradient(const QSizeF& size);

} // namespace SectionRowParts
