// The item sizes and spacings of the catalogue's section grids, for the grid of posters and the
// horizontal card block, in the plain and the gold look, on a screen `screenWidth` points wide.
// The section models reserve row heights from the same figures.
#pragma once

struct SectionGeometry {
    double itemWidth = 0;
    double itemHeight = 0;
    double interitemSpacing = 0; // between the items of a line
    double lineSpacing = 0;
    double gridX = 0;
    double gridWidth = 0;
};

SectionGeometry sectionGeometry(bool horizontal, bool gold, double screenWidth);

// The plain poster grid's item height, which the play screen's recommendation row uses.
double plainPosterHeight(double screenWidth);
// The plain card height.
double plainCardHeight(double screenWidth);
