// The image view's still mode: an animated image shows its first frame and never plays, until
// the mode is lifted.
#include "kit/ui/ImageView.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace kit::ui;

TEST(ImageViewStillMode, AnAnimatedImageShowsItsFirstFrameOnly) {
    testsupport::ScopedVirtualClock clock;
    AnimatedImage gif;
    for (QColor c : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)}) {
        QImage frame(2, 2, QImage::Format_RGB32);
        frame.fill(c);
        gif.frames.push_back(frame);
        gif.delaysMs.push_back(100);
    }
    auto view = std::make_shared<ImageView>(QRectF(0, 0, 2, 2));
    view->setAnimatesImages(false);
    view->setAnimatedImage(gif);
    EXPECT_FALSE(view->isAnimating());
    clock.clock.advance(500);
    EXPECT_EQ(view->currentFrame(), 0);
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(Qt::red));

    view->setAnimatesImages(true);
    EXPECT_TRUE(view->isAnimating());
    clock.clock.advance(100);
    EXPECT_EQ(view->currentFrame(), 1);

    // Back to still: the first frame again, and it stays.
    view->setAnimatesImages(false);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(Qt::red));
    clock.clock.advance(500);
    EXPECT_EQ(view->currentFrame(), 0);
}
