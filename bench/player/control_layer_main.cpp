// Draws one full-screen frame of the player (812 × 375 points, a 1280 × 720 video frame under
// the control layer) into an image, with the controls shown and with them hidden, and beside it,
// in the same run, the video frame alone scaled into an image of the same size. Reports the
// median milliseconds per frame of each and the ratios to the video frame alone.
// Goal: at most 1.5 with the controls shown.
//
// Usage: velmora_bench_player_controls [rounds]   (QT_QPA_PLATFORM=offscreen is set when unset)
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewRenderer.h"
#include "player/MediaPlayerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kW = 812, kH = 375;

QImage videoFrame() {
    QImage frame(1280, 720, QImage::Format_RGBX8888);
    QPainter p(&frame);
    QLinearGradient g(0, 0, 1280, 720);
    g.setColorAt(0, QColor("#20406a"));
    g.setColorAt(1, QColor("#c06a30"));
    p.fillRect(frame.rect(), g);
    for (int i = 0; i < 40; ++i)
        p.fillRect(QRect(i * 32, (i * 53) % 720, 24, 24), QColor::fromHsv(i * 9, 180, 220));
    return frame;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& draw) {
    QElapsedTimer t;
    t.start();
    draw();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
    kit::ui::Screen::setDefaultSize(QSize(kW, kH));

    const QImage frame = videoFrame();
    auto player = std::make_shared<MediaPlayerView>(QRectF(0, 0, kW, kH));
    // The engine's view draws its latest frame scaled to fit; an image view does the same.
    auto video = std::make_shared<kit::ui::ImageView>(QRectF(0, 0, kW, kH));
    video->setContentMode(kit::ui::ContentMode::ScaleAspectFit);
    video->setImage(frame);
    player->playView().insertSubview(video, 0);
    player->setMediaName(QStringLiteral("锦绣山河 第1集"));
    player->vcFullScreen(true);
    player->setHiddenFullLoadingView(true);
    // The full-screen controls show one second after the switch.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    std::vector<double> alone, shown, hidden;
    for (int i = 0; i < rounds; ++i) {
        alone.push_back(timeMs([&] {
            QImage out(kW, kH, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::black);
            QPainter p(&out);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF fit = QSizeF(frame.size()).scaled(QSizeF(kW, kH), Qt::KeepAspectRatio);
            p.drawImage(QRectF(QPointF((kW - fit.width()) / 2, (kH - fit.height()) / 2), fit),
                        frame);
        }));
        player->crollerView().setHidden(false);
        shown.push_back(timeMs([&] { kit::ui::ViewRenderer::render(*player, 1, Qt::black); }));
        player->crollerView().setHidden(true);
        hidden.push_back(timeMs([&] { kit::ui::ViewRenderer::render(*player, 1, Qt::black); }));
    }
    const double a = median(alone), s = median(shown), h = median(hidden);
    std::printf("video frame alone: %.3f ms\n", a);
    std::printf("controls shown:    %.3f ms  ratio %.2f (goal <= 1.5)\n", s, s / a);
    std::printf("controls hidden:   %.3f ms  ratio %.2f\n", h, h / a);
    return 0;
}
