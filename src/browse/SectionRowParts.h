// Pieces the two section rows share: the "更多" button, the look's colours and gradient, the
// poster grid and the look applied to a row, and the screen width the rows size themselves from.
#pragma once

#include <QImage>
#include <QSizeF>

#include <memory>

namespace kit::ui {
class Button;
class CollectionView;
class CollectionViewDataSource;
class CollectionViewDelegate;
class View;
} // namespace kit::ui

class PatternView;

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
// A row's poster grid, laid out from the section geometry of the horizontal row or the grid row
// in the look: clear, not scrolling, fed by `owner`.
std::shared_ptr<kit::ui::CollectionView> makeGrid(bool horizontal, bool gold,
                                                  kit::ui::CollectionViewDataSource* source,
                                                  kit::ui::CollectionViewDelegate* delegate);
// Puts the look on a row: the gold gradient behind the row and its grid, or white.
void applyLook(kit::ui::View& row, PatternView& background, PatternView& gridBackground,
               kit::ui::CollectionView& grid, kit::ui::Button& more, bool gold);

} // namespace SectionRowParts
