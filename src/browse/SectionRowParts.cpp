// Shared pieces of the section rows.
#include "browse/SectionRowParts.h"

#include "browse/PatternView.h"
#include "browse/SectionGeometry.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "util/UIColor.h"
#include "util/UIImage.h"

#include <map>

using namespace kit::ui;

namespace SectionRowParts {

// Builds the parts of a section row and switches them between the plain and the gold look.
// makeGrid fixes the item sizes for one look when the grid is made; applyLook later changes only
// colours, patterns and the button, not that layout.
double screenWidth() {
    return Screen::mainBounds().width();
}

std::shared_ptr<Button> makeMoreButton() {
    auto button = std::make_shared<Button>();
    button->setTitle(QStringLiteral("更多"));
    button->setFont(Fonts::named(QStringLiteral("PingFangSC-Medium"), 14));
    // Comes after the title and the font, because the styling measures the title to place the
    // arrow.
    styleMoreButton(*button, false);
    return button;
}

void styleMoreButton(Button& button, bool gold) {
    button.setTitleColor(
        UIColor::hexString(gold ? QStringLiteral("333333") : QStringLiteral("aaaaaa")));
    const QImage image = Resources::image(gold ? QStringLiteral("home_2019_more_title")
                                               : QStringLiteral("ic_more_title"));
    button.setImage(image);
    // The arrow after the title: each moves across the other's width.
    const double iw = image.isNull() ? 0 : image.width() / image.devicePixelRatio();
    // The huge limit gives the title's full width on one line.
    const double tw = button.titleLabel().sizeThatFits(QSizeF(1e6, 1e6)).width();
    // With an image 16 wide and a title 28 wide, the title moves 16 left and the image 28 right.
    button.setTitleEdgeInsets({0, -iw, 0, iw});
    button.setImageEdgeInsets({0, tw, 0, -tw});
}

QImage goldGradient(const QSizeF& size) {
    const double w = size.width() > 0 ? size.width() : screenWidth();
    const double h = size.height() > 0 ? size.height() : 1;
    return UIImage::gradientImageWithBounds(QRectF(0, 0, w, h),
                                            {UIColor::hexString(QStringLiteral("ffc600")),
                                             UIColor::hexString(QStringLiteral("ffd500")),
                                             UIColor::hexString(QStringLiteral("ffc600"))},
                                            1);
}

std::shared_ptr<CollectionView> makeGrid(bool horizontal, bool gold,
                                         CollectionViewDataSource* source,
                                         CollectionViewDelegate* delegate) {
    const SectionGeometry g = sectionGeometry(horizontal, gold, screenWidth());
    CollectionViewFlowLayout layout;
    layout.scrollDirection = ScrollDirection::Vertical;
    layout.itemSize = QSizeF(g.itemWidth, g.itemHeight);
    layout.minimumInteritemSpacing = g.interitemSpacing;
    layout.minimumLineSpacing = g.lineSpacing;
    // Made with an empty frame, so the row has to place it.
    auto grid = std::make_shared<CollectionView>(QRectF(), layout);
    grid->setBackgroundColor(QColor());
    grid->setShowsVerticalScrollIndicator(false);
    grid->setScrollEnabled(false);
    grid->setDataSource(source);
    grid->setDelegate(delegate);
    return grid;
}

void applyLook(View& row, PatternView& background, PatternView& gridBackground,
               CollectionView& grid, Button& more, bool gold) {
    if (gold) {
        // Uses the row's present size, so after the width changes the look has to be applied
        // again.
        const QImage gradient = goldGradient(row.frame().size());
        row.setBackgroundColor(QColor());
        background.setPattern(gradient);
        gridBackground.setPattern(gradient);
        grid.setBackgroundColor(QColor());
    } else {
        row.setBackgroundColor(UIColor::hexString(QStringLiteral("ffffff")));
        // A null image takes away the gradient a row may keep from the gold look.
        background.setPattern(QImage());
        gridBackground.setPattern(QImage());
        // Copies the colour set on the row above, so it has to follow that line.
        grid.setBackgroundColor(row.backgroundColor());
    }
    styleMoreButton(more, gold);
}

} // namespace SectionRowParts
