// Renders a 375 × 812 screen holding 30 poster cells (rounded clipped poster, rounded badge with
// its text, a two-line title) into a QImage; reports the time per frame. Goal: 4 ms at scale 1 on
// one core. Run with `taskset -c 0` to hold it to one core.
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TopLeftLabel.h"
#include "kit/ui/ViewRenderer.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace kit::ui;

namespace {

QImage poster(int seed) {
    QImage img(QSize(150, 200), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 150, 200);
    // The modulo keeps both hues in the 0 to 359 that fromHsv accepts: seed 29 gives 1073 % 360 =
    // 353 here and 1133 % 360 = 53 below.
    g.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 37 + 60) % 360, 200, 110));
    p.fillRect(img.rect(), g);
    p.end();
    // At ratio 2 the 150 × 200 pixels count as 75 × 100 points. The image view is 69 × 92, the
    // same 3:4 shape, so aspect fill scales by 0.92 both ways and crops nothing.
    img.setDevicePixelRatio(2);
    return img;
}

// Five columns of six cells, 75 × 135 each: the whole grid on screen at once.
ViewPtr buildScreen() {
    auto screen = View::make(QRectF(0, 0, 375, 812));
    screen->setBackgroundColor(Qt::white);
    for (int i = 0; i < 30; ++i) {
        // Column is i % 5 and row is i / 5: cell 29 lands at x 300, y 675 and ends at y 810, just
        // inside the 812 high screen.
        auto cell = View::make(QRectF((i % 5) * 75, (i / 5) * 135, 75, 135));
        auto image = std::make_shared<ImageView>(QRectF(3, 3, 69, 92));
        image->setImage(poster(i));
        image->setContentMode(ContentMode::ScaleAspectFill);
        image->setCornerRadius(5);
        image->setClipsToBounds(true);
        cell->addSubview(image);
        auto badge = View::make(QRectF(37, 77, 34, 16));
        badge->setBackgroundColor(QColor(0, 0, 0, 120));
        badge->setCornerRadius(5);
        badge->setClipsToBounds(true);
        auto score = std::make_shared<Label>(QRectF(0, 0, 34, 16));
        // Odd cells carry a short Latin score and even cells a Chinese episode text, each with its
        // own font, size and colour, so both kinds of text are drawn in every frame.
        score->setText(i % 2 ? "8.5" : QStringLiteral("更新至%1集").arg(i));
        score->setFont(
            Fonts::named(i % 2 ? "PingFangSC-Semibold" : "PingFangSC-Medium", i % 2 ? 12 : 9));
        score->setTextColor(i % 2 ? QColor("#f7b956") : QColor(Qt::white));
        score->setTextAlignment(Qt::AlignHCenter);
        badge->addSubview(score);
        cell->addSubview(badge);
        auto title = std::make_shared<TopLeftLabel>(QRectF(3, 98, 69, 34));
        title->setText(QStringLiteral("第%1部 很长的电影名字两行").arg(i + 1));
        title->setNumberOfLines(2);
        title->setFont(Fonts::named("PingFangSC-Regular", 12));
        title->setTextColor(QColor("#666666"));
        cell->addSubview(title);
        screen->addSubview(cell);
    }
    return screen;
}

// Paints the same view tree into one reused image per iteration. Building the screen, allocating
// the target and the first render stay outside the timed loop, while clearing the target and
// setting up the painter are counted.
void renderInto(benchmark::State& state, double scale) {
    ViewPtr screen = buildScreen();
    // Scale 2 gives 750 × 1624 pixels, four times those of scale 1. The image keeps its own pixel
    // ratio at 1, so the painter's scale below does the mapping from points to pixels.
    QImage target(QSize(375, 812) * scale, QImage::Format_ARGB32_Premultiplied);
    ViewRenderer::render(*screen, scale); // warm the text layouts and glyph caches
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        ViewRenderer::paint(p, *screen);
        // Ends painting before the pixels are read, so all drawing falls within the iteration.
        p.end();
        // constBits() reads the pixels without detaching the image, so no copy is added to the
        // time.
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_PosterGrid1x(benchmark::State& state) {
    renderInto(state, 1);
}
void BM_PosterGrid2x(benchmark::State& state) {
    renderInto(state, 2);
}
// Goes through render() instead of a prepared painter, so producing the returned result in each
// iteration is part of the time. The call before the loop keeps first-use costs out of it.
void BM_PosterGridRenderImage(benchmark::State& state) {
    ViewPtr screen = buildScreen();
    ViewRenderer::render(*screen);
    for (auto _ : state)
        benchmark::DoNotOptimize(ViewRenderer::render(*screen));
}

} // namespace

BENCHMARK(BM_PosterGrid1x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterGrid2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterGridRenderImage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while being constructed.
    // A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text painting need a living application object, so it is created before any
    // benchmark runs. It also takes Qt's own options out of argc and argv before the benchmark
    // library parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
