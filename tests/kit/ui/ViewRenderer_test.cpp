// The renderer's offscreen layers: kept layers and masks draw the pixels a fresh renderer draws,
// a fade through the window makes its layer once, and what is kept stays bounded.
#include "UiTestSupport.h"

#include "kit/ui/Animator.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"
#include "support/VirtualClock.h"

#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include <functional>

using namespace kit::ui;

namespace {

struct Disc : View {
    using View::View;
    bool hasContent() const override { return true; }
    void draw(QPainter& p, const QRectF& rect) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#e0508a"));
        p.drawEllipse(rect.adjusted(-6, 4, 6, -4)); // wider than the view: clipping shows
    }
};

ViewPtr box(const QRectF& frame, const QColor& color, double corner = 0, bool clips = false) {
    auto v = View::make(frame);
    v->setBackgroundColor(color);
    v->setCornerRadius(corner);
    v->setClipsToBounds(clips);
    return v;
}

// Nested group alpha, rounded clips on whole and fractional points, borders, a shadow, drawn
// content and a rotated rounded clip, laid out in `size`.
ViewPtr sampleTree(QSizeF size) {
    const double w = size.width(), h = size.height();
    auto root = box(QRectF(QPointF(0, 0), size), Qt::white);

    auto card = box(QRectF(12.5, 10.25, w * 0.55, h * 0.45), QColor("#3366cc"), 14, true);
    card->setBorderWidth(2);
    card->setBorderColor(QColor("#ffcc00"));
    card->addSubview(box(QRectF(-10, 20, 80, 30), QColor("#d03030")));
    card->addSubview(View::make<Disc>(QRectF(30, 34, 50, 40)));
    root->addSubview(card);

    auto raised = box(QRectF(w * 0.65, 18, 60, 50), QColor("#2f9e44"), 8);
    raised->setShadow(Shadow{QPointF(2, 3), Qt::black, 0.5, 6});
    root->addSubview(raised);

    auto group = box(QRectF(20.75, h * 0.55, w * 0.7, h * 0.35), QColor(255, 160, 0, 90));
    group->setAlpha(0.6);
    auto inner = box(QRectF(8, 6, w * 0.5, h * 0.25), QColor("#7048e8"), 10, true);
    inner->setAlpha(0.8);
    inner->setBorderWidth(1.5);
    inner->setBorderColor(Qt::black);
    auto deepest = box(QRectF(-4.5, 9.5, 60, 30), QColor("#15aabf"), 6, true);
    deepest->setAlpha(0.5);
    deepest->addSubview(View::make<Disc>(QRectF(10, 5, 40, 30)));
    inner->addSubview(deepest);
    inner->addSubview(box(QRectF(40, -5, 30, 30), QColor("#fab005")));
    group->addSubview(inner);
    group->addSubview(box(QRectF(w * 0.6, -12, 40, 30), QColor("#868e96"), 4)); // outside it
    root->addSubview(group);

    auto turned = box(QRectF(w * 0.7, h * 0.3, 40, 40), QColor("#c92a2a"), 9, true);
    turned->setTransform(View::rotation(0.3));
    turned->addSubview(box(QRectF(0, 0, 40, 20), QColor("#ffe066")));
    root->addSubview(turned);
    return root;
}

// Paints `view` the way the window does: onto a target of its size, in bands of `bandRows`
// (0: in one go), each band clipping the paint.
QImage paintLikeWindow(View& view, int bandRows) {
    const QSize size = view.bounds().size().toSize();
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int step = bandRows > 0 ? bandRows : size.height();
    for (int top = 0; top < size.height(); top += step) {
        if (bandRows > 0)
            p.setClipRect(QRect(0, top, size.width(), bandRows));
        ViewRenderer::paint(p, view);
    }
    return target;
}

// "" when equal, else where they first differ.
std::string difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ";
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (p[col] != q[col])
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(col)
                    .arg(row)
                    .arg(p[col], 8, 16, QChar('0'))
                    .arg(q[col], 8, 16, QChar('0'))
                    .toStdString();
    }
    return {};
}

} // namespace

TEST(ViewRenderer, KeptLayersDrawWhatAFreshRendererDraws) {
    struct Case {
        const char* name;
        int bandRows;
    };
    const Case cases[] = {
        {"whole target", 0},
        {"bands of 7 rows cut every layer and mask", 7},
        {"bands of 64 rows, as the window paints a small rect", 64},
    };
    // A turn changes the target's size (the kept images are dropped); turning back draws the
    // first size again from new ones.
    for (const QSize size : {QSize(240, 200), QSize(200, 240), QSize(240, 200)}) {
        const ViewPtr tree = sampleTree(size);
        const QImage fresh = ViewRenderer::render(*tree);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(difference(paintLikeWindow(*tree, c.bandRows), fresh), "") << "first paint";
            EXPECT_EQ(difference(paintLikeWindow(*tree, c.bandRows), fresh), "") << "repaint";
        }
    }
}

// A view's corner radius, alpha or size changed between two paints: the repaint, with the layers
// and masks kept from the first, draws what a fresh renderer draws of the changed tree.
TEST(ViewRenderer, ARepaintAfterAChangeDrawsWhatAFreshRendererDraws) {
    struct Case {
        const char* name;
        // Changes the sample tree (see sampleTree for its views).
        std::function<void(View& root)> change;
    };
    const auto card = [](View& root) { return root.subviews()[0].get(); };
    const auto group = [](View& root) { return root.subviews()[2].get(); };
    const auto inner = [&](View& root) { return group(root)->subviews()[0].get(); };
    const auto deepest = [&](View& root) { return inner(root)->subviews()[0].get(); };
    const Case cases[] = {
        {"a clipping card's corner radius", [&](View& r) { card(r)->setCornerRadius(5); }},
        {"a nested clip's corner radius, inside two faded layers",
         [&](View& r) { deepest(r)->setCornerRadius(13); }},
        {"the radius taken away", [&](View& r) { card(r)->setCornerRadius(0); }},
        {"a group's alpha", [&](View& r) { group(r)->setAlpha(0.3); }},
        {"a nested clip made opaque (one layer fewer below it)",
         [&](View& r) { inner(r)->setAlpha(1); }},
        {"a clipping card's size",
         [&](View& r) {
             const QRectF f = card(r)->frame();
             card(r)->setFrame(QRectF(f.topLeft(), f.size() + QSizeF(9, -7)));
         }},
        // Within the pixels the card covered: the mask is the same size, its edges are not.
        {"a clipping card moved by a quarter point",
         [&](View& r) { card(r)->setFrame(card(r)->frame().translated(0.25, 0.25)); }},
        {"a clipping card grown by less than a pixel",
         [&](View& r) {
             const QRectF f = card(r)->frame();
             card(r)->setFrame(QRectF(f.topLeft(), f.size() + QSizeF(0.25, 0.5)));
         }},
        {"a nested clip's size and radius together",
         [&](View& r) {
             deepest(r)->setFrame(QRectF(-4.5, 9.5, 48, 26));
             deepest(r)->setCornerRadius(3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int bandRows : {0, 7}) {
            SCOPED_TRACE(bandRows);
            const ViewPtr tree = sampleTree(QSizeF(240, 200));
            paintLikeWindow(*tree, bandRows);
            c.change(*tree);
            tree->layoutIfNeeded();
            const QImage fresh = ViewRenderer::render(*tree);
            EXPECT_EQ(difference(paintLikeWindow(*tree, bandRows), fresh), "");
        }
    }
}

TEST(ViewRenderer, AFadeThroughTheWindowMakesItsLayersOnce) {
    testsupport::ScopedVirtualClock clock;
    Window w(QSize(375, 812));
    w.setRootView(box(QRectF(), Qt::black));
    // Controls over the picture: a full-screen layer that fades in, holding a rounded bar that
    // clips its contents.
    auto controls = View::make(QRectF(0, 0, 375, 812));
    auto bar = box(QRectF(10, 700, 355, 60), QColor("#404040"), 12, true);
    bar->addSubview(box(QRectF(-5, 20, 120, 20), QColor("#ff7f00")));
    controls->addSubview(bar);
    controls->setAlpha(0);
    w.addOverlay(controls);
    w.grab();

    const std::uint64_t before = ViewRenderer::offscreenImagesMade();
    Animator::animate(0.3, [&] { controls->setAlpha(1); });
    QColor midway;
    for (int frame = 1; frame <= 30; ++frame) {
        clock.clock.advance(10);
        const QImage shown = w.grab().toImage();
        if (frame == 15)
            midway = uitest::pixel(shown, 200, 720);
    }
    EXPECT_GT(midway.red(), 0x08) << "the bar shows half-way";
    EXPECT_LT(midway.red(), 0x38) << "the bar is still fading";
    // The fade's layer, the bar's layer and its mask, made in the first frame and kept.
    EXPECT_LE(ViewRenderer::offscreenImagesMade() - before, 3u);

    // Nothing painted for a while: the kept images are let go.
    EXPECT_GT(ViewRenderer::keptLayerBytes(), 0u);
    clock.clock.advance(2500);
    EXPECT_EQ(ViewRenderer::keptLayerBytes(), 0u);
}

TEST(ViewRenderer, ManyRoundedCellsKeepABoundedAmount) {
    Window w(QSize(375, 812));
    auto root = box(QRectF(), Qt::white);
    w.setRootView(root);
    // 120 rounded cells, a third of them of a size no other cell has.
    for (int i = 0; i < 120; ++i) {
        const double extra = i % 3 == 0 ? i / 3 : 0;
        auto cell = box(QRectF((i % 6) * 62, (i / 6) * 40, 50 + extra / 4, 30 + extra / 8),
                        QColor::fromHsv(i * 3 % 360, 150, 220), 6, true);
        cell->addSubview(box(QRectF(0, 0, 30, 30), QColor("#222222")));
        root->addSubview(cell);
    }
    const std::uint64_t before = ViewRenderer::offscreenImagesMade();
    w.grab();
    const std::uint64_t firstPaint = ViewRenderer::offscreenImagesMade() - before;
    w.grab();
    // Every cell's mask is kept: the repaint makes none, and all that is kept fits in about one
    // window's worth.
    EXPECT_EQ(ViewRenderer::offscreenImagesMade() - before, firstPaint);
    EXPECT_LE(ViewRenderer::keptLayerBytes(), 375u * 812 * 4 * 5 / 4);

    // The window turns: what was kept for the old size goes with the first paint at the new one.
    w.setLandscape(true);
    for (const ViewPtr& cell : root->subviews())
        cell->setHidden(true);
    w.grab();
    EXPECT_EQ(ViewRenderer::keptLayerBytes(), 0u);
}
