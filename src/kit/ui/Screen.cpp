// Screen queries over the key window.
#include "kit/ui/Screen.h"

#include "kit/ui/Window.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>

namespace kit::ui::Screen {

namespace {
// Derives screen measurements from the key window's size, or from a stored default while there is
// no window. The bar heights go through isNotched(), so they follow mainBounds() on each call;
// brightness is separate shared state, and changing it repaints the key window.
QSize& defaultSize() {
    static QSize size(375, 812);
    return size;
}
} // namespace

QRectF mainBounds() {
    const Window* w = Window::keyWindow();
    return QRectF(QPointF(0, 0), QSizeF(w ? w->screenSize() : defaultSize()));
}

void setDefaultSize(const QSize& size) {
    defaultSize() = size;
}

bool isNotched(const QSizeF& s) {
    return s == QSizeF(375, 812) || s == QSizeF(812, 375) || s == QSizeF(414, 896) ||
           s == QSizeF(896, 414);
}

bool isNotched() {
    return isNotched(mainBounds().size());
}
double statusBarHeight() {
    return isNotched() ? 44 : 20;
}
double navigationBarHeight() {
    return isNotched() ? 88 : 64;
}
double homeIndicatorHeight() {
    return isNotched() ? 34 : 0;
}

namespace {
double& brightnessValue() {
    static double value = 1;
    return value;
}
} // namespace

double brightness() {
    return brightnessValue();
}

void setBrightness(double value) {
    // std::clamp would let a NaN through, so NaN keeps the current value.
    const double clamped = std::isnan(value) ? brightnessValue() : std::clamp(value, 0.0, 1.0);
    if (clamped == brightnessValue())
        return;
    brightnessValue() = clamped;
    if (Window* w = Window::keyWindow())
        w->scheduleRepaint();
}

double dimmingAlpha() {
    // At brightness 0.5 the layer is 0.4 opaque.
    return 0.8 * (1 - brightnessValue());
}

QSize parseSize(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{2,5})\\s*[xX×]\\s*(\\d{2,5})\\s*$"));
    // The whole text must match: 375 X 812 with spaces passes, while 5x812 fails on its single
    // digit. At most five digits a side keep toInt() from overflowing.
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QSize(m.captured(1).toInt(), m.captured(2).toInt());
}

} // namespace kit::ui::Screen
