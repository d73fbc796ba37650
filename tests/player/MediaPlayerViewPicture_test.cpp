// The picture the player view draws on the real engine: the default scaling mode shows the whole
// frame in the player whatever the stream's size, read from the drawn pixels at the frame's
// edges (a larger stream is not cropped, a smaller one not left small in the middle).
#include "EnginePlayerViewFixture.h"

#include <QImage>

#include <algorithm>
#include <iterator>

namespace {

using namespace playertest;

class PictureOnEngine : public EnginePlayerViewTest {};

// Whether two colours are alike after the scaling's smoothing.
bool alike(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 48 && std::abs(a.green() - b.green()) < 48 &&
           std::abs(a.blue() - b.blue()) < 48;
}

TEST_F(PictureOnEngine, DefaultModeShowsTheWholeFrame) {
    struct Case {
        const char* name;
        std::string path;
        bool fullScreen;
        QSize frame;
    };
    const Case cases[] = {
        {"640x360 in the 375-point player", "/master/index.m3u8", false, {640, 360}},
        {"320x180 in full screen", "/plain/index.m3u8", true, {320, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadEpisode(served(c.path));
        // Held still at once, so that the frame read is the one on screen. The streams last 6 s:
        // a busy machine can see them play through before the test sees them play, and the
        // replay veil then covers the picture; the replay button plays them again.
        double pausedAt = -1;
        for (int tries = 0; tries < 4; ++tries) {
            if (tries > 0)
                press(view->centerReplayBtn());
            ASSERT_TRUE(waitFor([&] { return playing() && !player()->currentFrame().isNull(); }));
            view->pasueMedia();
            ASSERT_TRUE(waitFor([&] { return !player()->isPlaying(); }));
            pausedAt = player()->currentPlaybackTime();
            if (view->centerReplaySUbview().isHidden())
                break;
        }
        ASSERT_TRUE(view->centerReplaySUbview().isHidden())
            << "the stream played through before each pause; the last at " << pausedAt << " s";
        if (c.fullScreen)
            enterFullScreen();
        EXPECT_EQ(view->model()->scalMode, 0);

        // The player's area in the window, and the whole frame fitted into it.
        const QRectF area = view->convertRectTo(view->bounds(), nullptr);
        // Points just inside each edge of the frame, where they are drawn and their pixels.
        const QPointF inside[] = {{0.03, 0.03}, {0.97, 0.03}, {0.03, 0.97}, {0.97, 0.97},
                                  {0.03, 0.5}};
        QRectF drawn;
        const auto drawnAt = [&](const QImage& frame, QPointF f) {
            const double scale =
                std::min(area.width() / frame.width(), area.height() / frame.height());
            drawn = QRectF(0, 0, frame.width() * scale, frame.height() * scale);
            drawn.moveCenter(area.center());
            return QPoint(int(drawn.x() + f.x() * drawn.width()),
                          int(drawn.y() + f.y() * drawn.height()));
        };
        const auto pixelOf = [](const QImage& frame, QPointF f) {
            return frame.pixelColor(int(f.x() * frame.width()), int(f.y() * frame.height()));
        };
        // A frame decoded just before the pause may still be on its way to the screen: waits
        // until the picture drawn is the frame read, and judges that drawing. The controls would
        // cover the edges; the load's own timer shows them again half a second after it.
        QImage frame;
        QImage shot;
        waitFor([&] {
            view->crollerView().setHidden(true);
            frame = player()->currentFrame();
            window->view()->layoutIfNeeded();
            shot = window->renderImage(1);
            return !frame.isNull() &&
                   std::all_of(std::begin(inside), std::end(inside), [&](QPointF f) {
                       return alike(shot.pixelColor(drawnAt(frame, f)), pixelOf(frame, f));
                   });
        });
        ASSERT_EQ(frame.size(), c.frame);
        keep(shot, QStringLiteral("picture-%1").arg(c.fullScreen ? "full" : "embedded"));
        for (const QPointF& f : inside) {
            const QPoint at = drawnAt(frame, f);
            const QColor want = pixelOf(frame, f);
            EXPECT_TRUE(alike(shot.pixelColor(at), want))
                << "at " << at.x() << "," << at.y() << ": " << shot.pixelColor(at).name().toStdString()
                << " drawn, " << want.name().toStdString() << " in the frame";
        }
        if (c.fullScreen) {
            // Bars beside the fitted frame.
            EXPECT_EQ(shot.pixelColor(QPoint(int(drawn.left()) - 8, int(area.center().y()))),
                      QColor(Qt::black));
            window->setLandscape(false);
        }
        view->shutDownMedia();
    }
}

} // namespace
