// The view tree's semantics the screens rely on: hit testing, coordinate conversion, the bounds
// origin, group alpha, rounded clipping, layout and constraints.
#include "UiTestSupport.h"

#include "kit/ui/Constraint.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewRenderer.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kit::ui;
using uitest::pixel;

namespace {

// Leaving out the colour passes an invalid QColor, which is enough for tests that look only at
// geometry, hits or ownership.
ViewPtr box(double x, double y, double w, double h, QColor color = QColor()) {
    auto v = View::make(QRectF(x, y, w, h));
    v->setBackgroundColor(color);
    return v;
}

// parent (100,100 200x200) holding child at (150,150 100x100): half outside the parent.
struct HitFixture {
    ViewPtr root = box(0, 0, 400, 400);
    ViewPtr parent = box(100, 100, 200, 200);
    // The frame is in the parent's coordinates: in root coordinates the child spans 250 to 350 and
    // the parent 100 to 300. So (260, 260) lies in both, while (320, 320) lies in the child alone.
    ViewPtr child = box(150, 150, 100, 100);
    HitFixture() {
        root->addSubview(parent);
        parent->addSubview(child);
    }
};

} // namespace

// Each case changes a fresh fixture and names the view that a point in root coordinates must hit.
// An empty setup leaves the fixture as built.
TEST(View, HitTestingFollowsThePlatformRules) {
    struct Case {
        const char* name;
        std::function<void(HitFixture&)> setup;
        QPointF point;
        const char* expect; // "root", "parent", "child", "none"
    };
    const Case cases[] = {
        {"child inside parent", {}, {260, 260}, "child"},
        {"child part outside a non-clipping parent is never hit", {}, {320, 320}, "root"},
        {"parent outside child", {}, {120, 120}, "parent"},
        {"hidden child", [](HitFixture& f) { f.child->setHidden(true); }, {260, 260}, "parent"},
        {"alpha below 0.01", [](HitFixture& f) { f.child->setAlpha(0.005); }, {260, 260}, "parent"},
        {"alpha at 0.01 still hit",
         [](HitFixture& f) { f.child->setAlpha(0.01); },
         {260, 260},
         "child"},
        {"non-interactive child",
         [](HitFixture& f) { f.child->setUserInteractionEnabled(false); },
         {260, 260},
         "parent"},
        {"non-interactive parent hides its child too",
         [](HitFixture& f) { f.parent->setUserInteractionEnabled(false); },
         {260, 260},
         "root"},
        {"rounded corner still counts",
         [](HitFixture& f) {
             // (101, 101) is (1, 1) inside the parent, well outside the arc of radius 50, yet the
             // parent is still hit: the test goes by the bounds rectangle, not by the visible
             // shape.
             f.parent->setCornerRadius(50);
             f.parent->setClipsToBounds(true);
         },
         {101, 101},
         "parent"},
        {"right edge excluded", {}, {300, 150}, "root"},
        {"left edge included", {}, {100, 150}, "parent"},
        {"outside root", {}, {500, 10}, "none"},
        {"bounds origin scrolls the child away",
         [](HitFixture& f) {
             // An origin of 100 moves the child up by 100, from root y 250..350 to 150..250. The
             // point at y 260 is now below the child but still inside the parent, which ends at
             // 300.
             f.parent->setBoundsOrigin({0, 100});
         },
         {260, 260},
         "parent"},
        {"bounds origin scrolls the child under the point",
         [](HitFixture& f) {
             // With the same shift, y 160 falls 10 below the child's new top edge at 150.
             f.parent->setBoundsOrigin({0, 100});
         },
         {260, 160},
         "child"},
        {"scaled child",
         [](HitFixture& f) { f.child->setTransform(View::scaling(0.5, 0.5)); },
         {210, 210},
         "parent"},
        {"translated child",
         [](HitFixture& f) { f.child->setTransform(View::translation(-100, -100)); },
         {160, 160},
         "child"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that a hidden view or a moved origin does not carry over
        // into the next one.
        HitFixture f;
        if (c.setup)
            c.setup(f);
        View* hit = f.root->hitTest(c.point);
        // Turns the pointer into a name so that a failure prints which view was hit. Since this is
        // a std::string, the comparison with the expected literal is by content, not by address.
        std::string got = hit == f.root.get()     ? "root"
                          : hit == f.parent.get() ? "parent"
                          : hit == f.child.get()  ? "child"
                          : hit                   ? "other"
                                                  : "none";
        EXPECT_EQ(got, c.expect) << c.name;
    }
}

TEST(View, TreeOperationsKeepOrderAndOwnership) {
    auto root = box(0, 0, 100, 100);
    auto a = box(0, 0, 10, 10), b = box(0, 0, 10, 10), c = box(0, 0, 10, 10);
    root->addSubview(a);
    root->addSubview(b);
    // The subviews run from back to front: after this the order is c, a, b.
    root->insertSubviewBelow(c, a.get());
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[0], c);
    // c is already a subview, so this moves it instead of adding it twice: the order becomes a, b,
    // c.
    root->insertSubviewAbove(c, b.get());
    EXPECT_EQ(root->subviews()[2], c);
    root->addSubview(a); // to the top
    EXPECT_EQ(root->subviews()[2], a);
    EXPECT_EQ(root->subviews().size(), 3u);

    auto other = box(0, 0, 10, 10);
    // No explicit removal from root is needed: adding to a new parent takes the view out of the
    // old one, leaving b and c in root.
    other->addSubview(a); // moving to another parent
    EXPECT_EQ(a->superview(), other.get());
    EXPECT_EQ(root->subviews().size(), 2u);

    b->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), b.get());
    EXPECT_EQ(root->viewWithTag(8), nullptr);

    std::weak_ptr<View> weak = c;
    c.reset();
    EXPECT_FALSE(weak.expired()); // the superview owns it
    // The temporary from lock() keeps the view alive until the end of this statement, so it
    // survives its own removal. It then dies, as nothing else owns it.
    weak.lock()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());

    // A parent that dies leaves its surviving children without a dangling superview.
    root.reset();
    EXPECT_EQ(b->superview(), nullptr);
}

TEST(View, ConvertsBetweenViews) {
    auto root = box(0, 0, 400, 400);
    auto a = box(10, 20, 200, 200);
    auto b = box(5, 5, 50, 50);
    auto far = box(300, 300, 50, 50);
    root->addSubview(a);
    a->addSubview(b);
    root->addSubview(far);
    // Each step up adds the frame's origin: (1, 1) in b is (6, 6) in a and (16, 26) in root. For
    // far, the next check goes down again by subtracting (300, 300).
    EXPECT_EQ(b->convertPointTo({1, 1}, root.get()), QPointF(16, 26));
    EXPECT_EQ(b->convertPointTo({1, 1}, far.get()), QPointF(-284, -274));
    EXPECT_EQ(far->convertPointFrom({16, 26}, root.get()), QPointF(-284, -274));
    // A bounds origin is subtracted on the way up, so the y of 26 becomes 26 - 50 = -24.
    a->setBoundsOrigin({0, 50});
    EXPECT_EQ(b->convertPointTo({1, 1}, root.get()), QPointF(16, -24));
    // With a null target the conversion runs to the top of the tree: x is 5 + 10 = 15 and y is 5 +
    // 20 - 50 = -25.
    EXPECT_EQ(b->convertRectTo(QRectF(0, 0, 10, 10), nullptr), QRectF(15, -25, 10, 10));
    // Rotation of a quarter turn about the centre.
    far->setTransform(View::rotation(std::numbers::pi / 2));
    // The centre is (325, 325) and the corner lies (25, -25) from it. With y pointing down, the
    // quarter turn takes that offset to (25, 25), giving (350, 350). The tolerance is there
    // because the sine and cosine are not exact in floating point.
    const QPointF p = far->convertPointTo({50, 0}, root.get()); // top-right corner
    EXPECT_NEAR(p.x(), 350, 1e-9);
    EXPECT_NEAR(p.y(), 350, 1e-9);
    EXPECT_NEAR(far->frame().width(), 50, 1e-9);
}

TEST(View, FrameAndTransformFollowThePlatform) {
    auto v = box(10, 10, 100, 50);
    v->setTransform(View::scaling(2, 2));
    // The centre stays at (60, 35) while the size doubles to 200 by 100, so the origin is (60 -
    // 100, 35 - 50). The bounds don't include the transform and keep their size.
    EXPECT_EQ(v->frame(), QRectF(-40, -15, 200, 100)); // scaled about the centre
    EXPECT_EQ(v->bounds(), QRectF(0, 0, 100, 50));
    v->setTransform(QTransform());
    v->setCenter({0, 0});
    EXPECT_EQ(v->frame(), QRectF(-50, -25, 100, 50));
}

TEST(View, BoundsOriginScrollsTheContent) {
    auto root = box(0, 0, 100, 100, Qt::white);
    auto content = box(0, 0, 100, 20, Qt::red);
    auto lower = box(0, 50, 100, 20, Qt::blue);
    root->addSubview(content);
    root->addSubview(lower);
    // The lower band moves from y 50..70 to 0..20 and the red one to -50..-30. The root's own
    // background still fills the whole image, hence white at y 80.
    root->setBoundsOrigin({0, 50});
    const QImage img = ViewRenderer::render(*root);
    EXPECT_EQ(pixel(img, 50, 10), QColor(Qt::blue));  // y 50 is now at the top
    EXPECT_EQ(pixel(img, 50, 80), QColor(Qt::white)); // the red band scrolled off
}

TEST(View, GroupAlphaBlendsTheSubtreeAsOneLayer) {
    // An opaque red child fully covering a half-transparent parent: as one layer the result is the
    // child's red at 50 % over white, not the parent's blue showing through the child.
    auto root = box(0, 0, 40, 40, Qt::white);
    auto parent = box(0, 0, 40, 40, Qt::blue);
    parent->setAlpha(0.5);
    parent->addSubview(box(0, 0, 40, 40, Qt::red));
    root->addSubview(parent);
    const QColor c = pixel(ViewRenderer::render(*root), 20, 20);
    // Fading each view separately would mix red into an already bluish white and give about (191,
    // 64, 127), so the full red value is what shows that the group is blended as one.
    EXPECT_NEAR(c.red(), 255, 2);
    EXPECT_NEAR(c.green(), 127, 2);
    EXPECT_NEAR(c.blue(), 127, 2);

    // A child that sticks out of a non-clipping parent is still part of the group.
    auto root2 = box(0, 0, 80, 40, Qt::white);
    auto p2 = box(0, 0, 40, 40, Qt::blue);
    p2->setAlpha(0.5);
    p2->addSubview(box(20, 0, 60, 40, Qt::red));
    root2->addSubview(p2);
    const QImage img2 = ViewRenderer::render(*root2);
    // x 70 is past the parent's right edge at 40 but inside the child, which spans 20 to 80. Green
    // would be 0 if the child were drawn opaque there and 255 if it were cut off.
    EXPECT_NEAR(pixel(img2, 70, 20).green(), 127, 2);
    EXPECT_NEAR(pixel(img2, 30, 20).blue(), 127, 2); // red over blue in the layer, then 50 %
}

TEST(View, RoundedClippingIsAntialiasedAndHidesTheCorners) {
    auto root = box(0, 0, 100, 100, Qt::white);
    auto clip = box(0, 0, 100, 100);
    clip->setCornerRadius(30);
    clip->setClipsToBounds(true);
    clip->addSubview(box(0, 0, 100, 100, Qt::black));
    root->addSubview(clip);
    const QImage img = ViewRenderer::render(*root);
    EXPECT_EQ(pixel(img, 1, 1), QColor(Qt::white)); // the corner is cut
    EXPECT_EQ(pixel(img, 50, 50), QColor(Qt::black));
    // Along the arc some pixels are neither black nor white: antialiased.
    int partial = 0;
    // The diagonal crosses the arc at 30 - 30 / sqrt(2), about 8.8, so these 30 pixels run from
    // the cut corner to the filled inside and pass over the edge.
    for (int i = 0; i < 30; ++i) {
        const int v = pixel(img, i, i).red();
        if (v > 10 && v < 245)
            ++partial;
    }
    EXPECT_GT(partial, 0);

    // Without clipping the child's corners show.
    clip->setClipsToBounds(false);
    EXPECT_EQ(pixel(ViewRenderer::render(*root), 1, 1), QColor(Qt::black));
}

TEST(View, ClipsToBoundsIsOffByDefault) {
    auto root = box(0, 0, 100, 100, Qt::white);
    auto parent = box(10, 10, 20, 20, Qt::green);
    // In root coordinates the badge spans x 25..35 and y 5..15. The probe at (28, 7) is inside it
    // but above the parent's top edge at 10, so only clipping can remove it.
    auto badge = box(15, -5, 10, 10, Qt::red);
    parent->addSubview(badge);
    root->addSubview(parent);
    EXPECT_FALSE(parent->clipsToBounds());
    EXPECT_EQ(pixel(ViewRenderer::render(*root), 28, 7), QColor(Qt::red));
    parent->setClipsToBounds(true);
    EXPECT_EQ(pixel(ViewRenderer::render(*root), 28, 7), QColor(Qt::white));
}

TEST(View, BorderIsDrawnAboveSubviews) {
    auto v = box(0, 0, 20, 20, Qt::white);
    v->addSubview(box(0, 0, 20, 20, Qt::blue));
    v->setBorderWidth(2);
    v->setBorderColor(Qt::red);
    const QImage img = ViewRenderer::render(*v);
    // The blue child covers the whole view, so red at x 0 can only come from a border painted
    // after it, inside the bounds.
    EXPECT_EQ(pixel(img, 0, 10), QColor(Qt::red));
    EXPECT_EQ(pixel(img, 10, 10), QColor(Qt::blue));
}

namespace {
struct CountingView : View {
    int layouts = 0;
    void layoutSubviews() override {
        // The base call keeps the view's normal layout work; the override only adds the count.
        View::layoutSubviews();
        ++layouts;
    }
};
} // namespace

TEST(View, LayoutRunsOncePerRequest) {
    // CountingView inherits no constructor that takes a frame, so it is default-constructed and
    // given its frame afterwards.
    auto v = std::make_shared<CountingView>();
    v->setFrame(QRectF(0, 0, 10, 10));
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->setFrame(QRectF(5, 5, 10, 10)); // moved, same size: no layout
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->setFrame(QRectF(5, 5, 20, 10));
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
    // Two requests before a pass are merged, so the count rises only from 2 to 3.
    v->setNeedsLayout();
    v->setNeedsLayout();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 3);
}

TEST(View, ConstraintsPlaceAgainstSuperviewAndSiblings) {
    // The placeholder block of the base screen: a centred block, a picture at its top, a link
    // 19 below the picture and a button 24 below the link.
    auto holder = box(0, 0, 375, 600);
    auto tip = box(0, 0, 0, 0);
    auto picture = box(0, 0, 0, 0);
    auto link = box(0, 0, 0, 0);
    auto retry = box(0, 0, 0, 0);
    holder->addSubview(tip);
    tip->addSubview(picture);
    tip->addSubview(link);
    tip->addSubview(retry);
    // All views start with empty frames, so the expected ones come from the constraints alone. The
    // offset applies to the centre y only: 300 - 100 = 200, and half the height of 180 above that
    // puts the top at 110.
    ConstraintMaker(*tip)
        .centerX()
        .equalToSuperview()
        .centerY()
        .equalToSuperview()
        .offset(-100)
        .width()
        .equalTo(375)
        .height()
        .equalTo(180);
    ConstraintMaker(*picture).top().equalToSuperview().size(91, 91).centerX().equalToSuperview();
    ConstraintMaker(*link)
        .top()
        .equalTo(picture, Attribute::Bottom)
        .offset(19)
        .height()
        .equalTo(14)
        .width()
        .equalTo(200)
        .centerX()
        .equalToSuperview();
    ConstraintMaker(*retry)
        .top()
        .equalTo(link, Attribute::Bottom)
        .offset(24)
        .size(90, 30)
        .centerX()
        .equalToSuperview();
    holder->layoutIfNeeded();
    EXPECT_EQ(tip->frame(), QRectF(0, 110, 375, 180));
    // Frames are relative to the block: x is (375 - 91) / 2 = 142. The link's top is then 91 + 19
    // = 110 and the button's is 110 + 14 + 24 = 148.
    EXPECT_EQ(picture->frame(), QRectF(142, 0, 91, 91));
    EXPECT_EQ(link->frame(), QRectF(87.5, 110, 200, 14));
    EXPECT_EQ(retry->frame(), QRectF(142.5, 148, 90, 30));

    auto inset = box(0, 0, 0, 0);
    holder->addSubview(inset);
    // The insets are in the order top, left, bottom, right: the width is 375 - 20 - 40 = 315 and
    // the height 600 - 10 - 30 = 560.
    ConstraintMaker(*inset).edges().equalToSuperview().inset(EdgeInsets{10, 20, 30, 40});
    holder->layoutIfNeeded();
    EXPECT_EQ(inset->frame(), QRectF(20, 10, 315, 560));

    // Constraints follow the superview's size.
    holder->setFrame(QRectF(0, 0, 812, 375));
    // Only the superview's size has changed; the constraints made earlier are solved again. The
    // inset view becomes 812 - 60 by 375 - 40, and the block keeps its width of 375 but is centred
    // at 812 / 2 = 406.
    holder->layoutIfNeeded();
    EXPECT_EQ(inset->frame(), QRectF(20, 10, 752, 335));
    EXPECT_EQ(tip->frame().center().x(), 406);
}

TEST(View, LayersKeepTheDensityOfAHighDensityTarget) {
    // A painter on a 2x target works in points; a rounded, clipped layer must land on the same
    // pixels as its unclipped neighbour and keep full resolution.
    auto root = box(0, 0, 100, 100, Qt::white);
    auto clip = box(50, 50, 50, 50);
    clip->setCornerRadius(10);
    clip->setClipsToBounds(true);
    clip->addSubview(box(0, 0, 50, 50, Qt::black));
    root->addSubview(clip);
    QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens on the image, as the painter takes its scale from it:
    // the 200 pixels are then 100 points.
    target.setDevicePixelRatio(2);
    target.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read, so that all painting has
        // reached the image.
        QPainter p(&target);
        ViewRenderer::paint(p, *root);
    }
    // pixel() counts device pixels, so the clip's left edge at point 50 is at pixel 100. A layer
    // made at 1x and enlarged would blur the step between 99 and 101. Row 150 is point 75, halfway
    // down the edge and away from the rounded corners.
    EXPECT_EQ(pixel(target, 99, 150), QColor(Qt::white));
    EXPECT_EQ(pixel(target, 101, 150), QColor(Qt::black)); // sharp edge at 2x
    EXPECT_EQ(pixel(target, 150, 150), QColor(Qt::black));
    EXPECT_EQ(pixel(target, 101, 101), QColor(Qt::white)); // rounded corner cut
    EXPECT_EQ(pixel(target, 199, 199), QColor(Qt::white));
}
