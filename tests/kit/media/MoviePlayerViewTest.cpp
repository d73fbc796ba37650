// The player's view draws the latest frame where each scaling mode puts it.
#include "kit/media/FakeMoviePlayer.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/ui/ViewRenderer.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace kit;

namespace {

// Left half red, right half blue.
QImage twoColourFrame() {
    // The image starts with undefined pixels; the two rectangles of 160 columns cover all 320, so
    // none is left unset.
    QImage frame(320, 180, QImage::Format_RGBX8888);
    QPainter p(&frame);
    p.fillRect(0, 0, 160, 180, Qt::red);
    p.fillRect(160, 0, 160, 180, Qt::blue);
    return frame;
}

TEST(MoviePlayerViewTest, DrawsTheFrameWithTheScalingMode) {
    FakeMoviePlayer player;
    auto view = player.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(player.view(), view) << "one view per player";
    // A 4:3 view for a 16:9 frame, so that the scaling modes give different pictures.
    view->setFrame(QRectF(0, 0, 400, 300));
    EXPECT_EQ(ui::ViewRenderer::render(*view).pixelColor(200, 150), QColor(Qt::black))
        << "no frame yet: the black surface";
    player.setFrame(twoColourFrame());

    struct Probe {
        QPoint at;
        QColor colour;
    };
    struct Case {
        const char* name;
        MovieScalingMode mode;
        std::vector<Probe> probes;
    };
    // The probes follow from the sizes. Aspect fit scales by 400/320 = 1.25 to 400 × 225, leaving
    // bars of 37.5 above and below. Aspect fill scales by 300/180 to about 533 × 300 and loses
    // some 67 on each side, with the colours still meeting at x = 200. Unscaled, the frame covers
    // x 40 to 360 and y 60 to 240.
    const Case cases[] = {
        {"aspect fit: bars above and below",
         MovieScalingMode::AspectFit,
         {{{200, 10}, Qt::black}, {{10, 150}, Qt::red}, {{390, 150}, Qt::blue}}},
        {"aspect fill: covers, sides cut",
         MovieScalingMode::AspectFill,
         {{{2, 150}, Qt::red}, {{100, 5}, Qt::red}, {{300, 295}, Qt::blue}, {{398, 150}, Qt::blue}}},
        {"fill: stretched to the bounds",
         MovieScalingMode::Fill,
         {{{5, 5}, Qt::red}, {{395, 295}, Qt::blue}}},
        {"none: natural size, centred",
         MovieScalingMode::None,
         {{{20, 150}, Qt::black}, {{50, 150}, Qt::red}, {{350, 150}, Qt::blue},
          {{200, 50}, Qt::black}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No new frame is set after the mode changes, so the view must lay out the frame it
        // already has.
        player.setScalingMode(c.mode);
        const QImage image = ui::ViewRenderer::render(*view);
        for (const Probe& p : c.probes)
            EXPECT_EQ(image.pixelColor(p.at), p.colour) << p.at.x() << "," << p.at.y();
    }
}

// The filled frame is about 533 wide and centred at x = 300, so unclipped it would reach from 33
// to 567 in the container. The probes at 50 and 550 lie in that overhang and must stay white;
// those at 102 and 498 lie just inside the view's edges.
TEST(MoviePlayerViewTest, CroppedVideoStaysInsideTheView) {
    FakeMoviePlayer player;
    player.setScalingMode(MovieScalingMode::AspectFill);
    auto container = ui::View::make(QRectF(0, 0, 600, 300));
    container->setBackgroundColor(Qt::white);
    auto view = player.view();
    view->setFrame(QRectF(100, 0, 400, 300));
    container->addSubview(view);
    player.setFrame(twoColourFrame());
    const QImage image = ui::ViewRenderer::render(*container);
    EXPECT_EQ(image.pixelColor(50, 150), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(102, 150), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(498, 150), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(550, 150), QColor(Qt::white));
}

// The shared pointer keeps the view alive past the player's scope. The view must then report no
// player and draw black rather than the last frame it was given.
TEST(MoviePlayerViewTest, OutlivesItsPlayer) {
    std::shared_ptr<MoviePlayerView> view;
    {
        FakeMoviePlayer player;
        player.setFrame(twoColourFrame()); // before the view exists: it still shows it
        view = player.view();
        view->setFrame(QRectF(0, 0, 320, 180));
        EXPECT_EQ(ui::ViewRenderer::render(*view).pixelColor(10, 10), QColor(Qt::red));
    }
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_EQ(ui::ViewRenderer::render(*view).pixelColor(10, 10), QColor(Qt::black));
}

} // namespace
