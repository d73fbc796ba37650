// Where frames go for each scaling mode.
#include "kit/media/VideoGeometry.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Runs videoDrawRect over a table of video sizes, view bounds and scaling modes and compares the
// position and size of each result. The rows cover bounds that do not start at 0,0, video larger
// than the view, and an empty video or view, which gives an empty rectangle at the origin.
TEST(VideoGeometryTest, ScalingModes) {
    struct Case {
        const char* name;
        QSizeF video;
        QRectF bounds;
        MovieScalingMode mode;
        QRectF expected;
    };
    // Fit takes the smaller ratio: 375/320 = 1.171875 against 812/180 = 4.51, so the height is 180
    // * 1.171875 = 210.9375 and y is (812 - 210.9375) / 2 = 300.53125. Fill takes the larger, so
    // the width is 1443.56 and x is negative, (375 - 1443.56) / 2.
    const Case cases[] = {
        {"fit, wide video in a tall view",
         {320, 180},
         {0, 0, 375, 812},
         MovieScalingMode::AspectFit,
         {0, 300.53125, 375, 210.9375}},
        {"fit, tall video in a wide view",
         {180, 320},
         {0, 0, 640, 360},
         MovieScalingMode::AspectFit,
         {218.75, 0, 202.5, 360}},
        {"fill covers and overflows",
         {320, 180},
         {0, 0, 375, 812},
         MovieScalingMode::AspectFill,
         {-534.277778, 0, 1443.555556, 812}},
        {"fill stretches",
         {320, 180},
         {10, 20, 100, 100},
         MovieScalingMode::Fill,
         {10, 20, 100, 100}},
        {"none keeps the size, centred",
         {320, 180},
         {0, 0, 375, 211},
         MovieScalingMode::None,
         {27.5, 15.5, 320, 180}},
        {"none larger than the view",
         {1920, 1080},
         {0, 0, 375, 211},
         MovieScalingMode::None,
         {-772.5, -434.5, 1920, 1080}},
        {"offset bounds",
         {16, 9},
         {100, 50, 160, 90},
         MovieScalingMode::AspectFit,
         {100, 50, 160, 90}},
        {"no video yet", {0, 0}, {0, 0, 375, 211}, MovieScalingMode::AspectFit, {}},
        {"empty view", {320, 180}, {0, 0, 0, 0}, MovieScalingMode::Fill, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF r = videoDrawRect(c.video, c.bounds, c.mode);
        // The tolerance is needed because some expected values are rounded, such as 1443.555556.
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-3);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-3);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-3);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-3);
    }
}

} // namespace
