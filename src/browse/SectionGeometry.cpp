// Section grid figures.
#include "browse/SectionGeometry.h"

// Divides the width left by gaps and margins among three posters or two cards, then adds a fixed
// height to the scaled picture. Gold posters give up 48: two margins and two gaps of 12.
SectionGeometry sectionGeometry(bool horizontal, bool gold, double W) {
    SectionGeometry g;
    if (!horizontal) {
        g.itemWidth = gold ? (W - 48) / 3 : (W - 6) / 3;
        g.itemHeight = g.itemWidth / 123 * 190 + 56;
        g.interitemSpacing = gold ? 12 : 3;
    } else if (!gold) {
        // At W = 375 a card is 186 wide and 105 + 62 = 167 high.
        g.itemWidth = (W - 3) / 2;
        g.itemHeight = g.itemWidth / 186 * 105 + 62;
        g.interitemSpacing = 3;
    } else {
        g.itemWidth = (W - 36) / 2;
        // The card's picture ratio is held in single precision, as the row heights are.
        g.itemHeight = g.itemWidth / 170 * double(95.2f) + 41;
        g.interitemSpacing = 12;
    }
    g.lineSpacing = 0;
    g.gridX = gold ? 12 : 0;
    g.gridWidth = gold ? W - 24 : W;
    return g;
}

double plainPosterHeight(double W) {
    return sectionGeometry(false, false, W).itemHeight;
}

double plainCardHeight(double W) {
    return sectionGeometry(true, false, W).itemHeight;
}
