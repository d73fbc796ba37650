// Controls and buttons: touch tracking through the window, target-action, per-state content.
#include "UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {
// Sends touches through a window to a button and checks which control events fire and which
// content each state shows. The fixture puts the button at x 100 to 180 and y 100 to 140 under a
// full-size root, and its handlers append a word per event, so a test compares the whole sequence
// at once. Tests clear the list between gestures. Both the fixture and the root own the button,
// which matters when a test removes it. The last two tests use a bare Button without a window.
struct ButtonFixture : ::testing::Test {
    Window window;
    std::shared_ptr<Button> button = std::make_shared<Button>(QRectF(100, 100, 80, 40));
    std::vector<std::string> events;
    ButtonFixture() {
        auto root = View::make(QRectF(0, 0, 375, 812));
        root->addSubview(button);
        window.setRootView(root);
        button->addTarget(ControlEvent::TouchUpInside,
                          [this](Control&) { events.push_back("up-inside"); });
        button->addTarget(ControlEvent::TouchUpOutside,
                          [this](Control&) { events.push_back("up-outside"); });
        button->addTarget(ControlEvent::TouchDown, [this](Control&) { events.push_back("down"); });
        button->addTarget(ControlEvent::TouchCancel,
                          [this](Control&) { events.push_back("cancel"); });
    }
};
} // namespace

TEST_F(ButtonFixture, TouchUpInsideOnlyWhenReleasedInside) {
    window.tap({140, 120});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));

    events.clear();
    window.sendTouch(TouchPhase::Began, {140, 120});
    EXPECT_TRUE(button->isHighlighted());
    // The button ends at 180 across and 140 down, so this point is 160 and 360 beyond it. The
    // highlight goes, but the button keeps the touch and still hears of its end.
    window.sendTouch(TouchPhase::Moved, {340, 500}); // far beyond the touch margin
    EXPECT_FALSE(button->isHighlighted());
    window.sendTouch(TouchPhase::Ended, {340, 500});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-outside"}));

    events.clear();
    window.sendTouch(TouchPhase::Began, {140, 120});
    window.sendTouch(TouchPhase::Moved, {340, 500});
    // Leaving does not end the press: coming back highlights again, and the release then counts as
    // inside.
    window.sendTouch(TouchPhase::Moved, {150, 125}); // back inside
    EXPECT_TRUE(button->isHighlighted());
    window.sendTouch(TouchPhase::Ended, {150, 125});
    EXPECT_EQ(events.back(), "up-inside");
    EXPECT_FALSE(button->isHighlighted());

    events.clear();
    window.tap({20, 20}); // a press that starts elsewhere never reaches the button
    EXPECT_TRUE(events.empty());
}

TEST_F(ButtonFixture, DisabledButtonLetsTouchesThroughAndSendsNothing) {
    bool rootTouched = false;
    struct Catcher : View {
        // A local struct cannot use the test's local variables, so it gets a pointer, which must
        // be set before a touch arrives.
        bool* flag;
        void touchesBegan(const Touch&) override { *flag = true; }
    };
    auto catcher = std::make_shared<Catcher>();
    catcher->flag = &rootTouched;
    catcher->setFrame(QRectF(0, 0, 375, 812));
    // At index 0 it lies behind the button and is touched only if the disabled button lets the
    // touch pass.
    window.rootView()->insertSubview(catcher, 0);
    button->setEnabled(false);
    window.tap({140, 120});
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(rootTouched);
}

TEST_F(ButtonFixture, ActionMayRemoveTheButton) {
    // Captures nothing, because a captured shared pointer would keep the button alive and the
    // expiry check would fail.
    button->addTarget(ControlEvent::TouchUpInside, [](Control& c) { c.removeFromSuperview(); });
    std::weak_ptr<Button> weak = button;
    // Now only the view tree owns the button, so its own action releases the last lasting
    // reference while the touch is still being delivered.
    button.reset();
    window.tap({140, 120});
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
}

TEST_F(ButtonFixture, TouchFilterConsumingCancelsTheView) {
    int seen = 0;
    window.setTouchFilter([&](const Touch& t) {
        ++seen;
        // Returning true takes the touch from the button, which gets a cancel instead of the move.
        // The end returns false, yet no "up-inside" follows, since the press is already over for
        // the button.
        return t.phase == TouchPhase::Moved; // a gesture recognised on the first move
    });
    window.sendTouch(TouchPhase::Began, {140, 120});
    window.sendTouch(TouchPhase::Moved, {141, 121});
    window.sendTouch(TouchPhase::Ended, {141, 121});
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "cancel"}));
    EXPECT_FALSE(button->isHighlighted());
}

TEST(Button, StateContentFallsBackToNormal) {
    Button b(QRectF(0, 0, 90, 30));
    b.setTitle(QStringLiteral("轻击重试"));
    b.setTitleColor(QColor("#ffad43"));
    b.setTitleColor(QColor("#333333"), Highlighted);
    EXPECT_EQ(b.currentTitleColor(), QColor("#ffad43"));
    b.setHighlighted(true);
    EXPECT_EQ(b.currentTitleColor(), QColor("#333333"));
    // No title was set for the highlighted state, so the normal one shows although the colour has
    // changed: each property falls back by itself.
    EXPECT_EQ(b.currentTitle(), QStringLiteral("轻击重试"));
    b.setHighlighted(false);
    b.setSelected(true);
    EXPECT_EQ(b.currentTitleColor(), QColor("#ffad43"));
    b.setTitle(QStringLiteral("已选"), Selected);
    EXPECT_EQ(b.currentTitle(), QStringLiteral("已选"));
    // Nothing was set for the two states together, nor a title for highlighted alone.
    b.setHighlighted(true); // selected and highlighted: the selected title
    EXPECT_EQ(b.currentTitle(), QStringLiteral("已选"));

    AttributedText t;
    t.append(QStringLiteral("网络无连接, "), QColor("#333333"))
        .append(QStringLiteral("查看解决方案"), QColor("#ffad43"));
    b.setAttributedTitle(t);
    // Back to the normal state, where the attributed title wins over the plain one set earlier and
    // its joined text is returned.
    b.setSelected(false);
    b.setHighlighted(false);
    EXPECT_EQ(b.currentTitle(), t.text);
}

TEST(Button, ImageAndTitleInsetsMoveTheirRects) {
    Button b(QRectF(0, 0, 200, 44));
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    b.setImage(img);
    b.setTitle("Go");
    b.setFont(Fonts::system(14));
    const QRectF image = b.imageRect();
    const QRectF title = b.titleRect();
    EXPECT_NEAR(image.center().y(), 22, 0.01);
    EXPECT_NEAR(title.left(), image.right(), 0.01);
    // The middle of the 200-point width. The tolerance is wider because the title's width comes
    // from font measurement.
    EXPECT_NEAR((image.left() + title.right()) / 2, 100, 0.6); // centred as a group
    b.setImageEdgeInsets(EdgeInsets{0, 10, 0, 0});
    // A left inset of 10 narrows the area by 10, and centring in what remains moves the image by
    // half of that, 5.
    EXPECT_NEAR(b.imageRect().left(), image.left() + 5, 0.01);
    b.setContentHorizontalAlignment(Button::HorizontalAlignment::Left);
    // Cleared so that the left edge shows the alignment alone.
    b.setImageEdgeInsets({});
    EXPECT_EQ(b.imageRect().left(), 0);
}
