// The user-centre tests' fixture.
#include "UserCentreFixture.h"

#include "FingerDrag.h"

#include "app/SelectDeleView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

using namespace kit::ui;

namespace usertest {

// Signs a device in behind a window and drives the user screens by touches on that window rather
// than by calls on the views. The base set-up runs first, and the window exists before a test body
// starts, because the helpers use it unchecked. A test shows a screen first, which puts it on the
// navigation stack, then taps or drags it. Input helpers advance the fixture's clock after the
// touch, so assertions can follow directly.
void UserCentreTest::SetUp() {
    BackendShellTest::SetUp();
    makeWindow();
    signIn();
}

std::shared_ptr<NavigationController>
UserCentreTest::showScreen(const std::shared_ptr<QRXBaseViewController>& screen) {
    showHost();
    screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, false);
    advance();
    return nav;
}

ViewController* UserCentreTest::topScreen() {
    return nav ? nav->topViewController() : nullptr;
}

// Layout runs first because the tap point comes from the view's bounds, which a pending layout
// could still move.
void UserCentreTest::tapView(View& view) {
    window->view()->layoutIfNeeded();
    tapAt(view.convertRectTo(view.bounds(), nullptr).center());
}

void UserCentreTest::tapAt(const QPointF& windowPoint) {
    window->tap(windowPoint);
    QCoreApplication::processEvents();
    advance(0);
}

void UserCentreTest::drag(ScrollView& scroll, double distance) {
    window->view()->layoutIfNeeded();
    const QRectF r = scroll.convertRectTo(scroll.bounds(), nullptr);
    // Starts 60 points inside the edge the finger moves away from, leaving room for the travel: a
    // distance of 150 goes from top + 60 to top + 210, and -150 from bottom - 60 to bottom - 210.
    const QPointF from(r.center().x(), distance > 0 ? r.top() + 60 : r.bottom() - 60);
    const QPointF to = from + QPointF(0, distance);
    pressAndDrag(*window, clock, from, to);
    window->sendTouch(TouchPhase::Ended, to);
    advance(1000);
}

backend::Fault UserCentreTest::once(backend::Fault::Kind kind, int code) {
    backend::Fault f;
    f.kind = kind;
    f.code = code;
    f.msg = QStringLiteral("服务器繁忙");
    f.times = 1;
    return f;
}

bool UserCentreTest::waitForRequests(const QString& path, std::size_t count) {
    // The count covers the requests logged for the path so far, not those made since the call.
    return waitFor([&] { return paramsOf(path).size() >= count; });
}

void UserCentreTest::expectDeleteTitle(SelectDeleView& bar, const QString& title) {
    // A timeout is not checked here; the expectation below then fails and prints the title
    // actually shown.
    waitFor([&] { return bar.deleAllBtn().title() == title; });
    EXPECT_EQ(bar.deleAllBtn().title(), title);
}

void UserCentreTest::tapRetry(QRXBaseViewController& screen) {
    View* placeholder = screen.hasNONetWorkSubView();
    ASSERT_NE(placeholder, nullptr) << "no placeholder shown";
    // A std::function, since the lambda has to call itself by name to search depth first.
    std::function<Button*(View&)> find = [&](View& v) -> Button* {
        if (auto* b = dynamic_cast<Button*>(&v); b && b->title() == QStringLiteral("轻击重试"))
            return b;
        for (const auto& sub : v.subviews())
            if (Button* found = find(*sub))
                return found;
        return nullptr;
    };
    Button* retry = find(*placeholder);
    ASSERT_NE(retry, nullptr);
    tapView(*retry);
}

Label* UserCentreTest::findLabel(View& root, const QString& text) {
    if (root.isHidden())
        return nullptr;
    if (auto* label = dynamic_cast<Label*>(&root); label && label->text() == text)
        return label;
    for (const auto& sub : root.subviews())
        if (Label* found = findLabel(*sub, text))
            return found;
    return nullptr;
}

bool UserCentreTest::isShown(const View& view) {
    // A view without a superview passes this walk, so being attached to the window is not checked.
    for (const View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0)
            return false;
    return true;
}

} // namespace usertest
