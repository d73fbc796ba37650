// Screen: the main screen's bounds (the key window's screen size, rotation included, or the
// configured default when no window exists yet) and the notch-dependent bands the screens use.
#pragma once

#include <QRectF>
#include <QSize>

namespace kit::ui::Screen {

QRectF mainBounds();
// Used before a window exists and by tests without one (default 375 × 812).
void setDefaultSize(const QSize& size);
// Notched: exactly 375 × 812, 812 × 375, 414 × 896 or 896 × 414 points.
bool isNotched(const QSizeF& size);
bool isNotched();
double statusBarHeight();     // 44 notched, 20 otherwise
double navigationBarHeight(); // 88 notched, 64 otherwise (status bar included)
double homeIndicatorHeight(); // 34 notched, 0 otherwise
// The screen's brightness, 0..1 (1 at start); values outside are clamped. The window draws it as
// a black layer over everything: none at 1, 0.8 opaque at 0 (screenshots included).
double brightness();
void setBrightness(double value);
// The opacity of that black layer for the current brightness.
double dimmingAlpha();

// Parses "375x812" (as given on the command line); an invalid size when it does not parse.
QSize parseSize(const QString& text);

} // namespace kit::ui::Screen
