// Tests of alerts, toasts and the progress indicator: handlers run once, button order, a new
// toast replacing the old one (also from another thread), the toast's time on screen, and the
// indicator's modal overlay and self-dismissal, and each of them laid out again after a turn.
#include "kit/core/DispatchQueue.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Toast.h"
#include "kit/ui/Window.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace kit::ui;

namespace {

QPointF centreInWindow(View* v) { return v->convertPointTo(v->bounds().center(), nullptr); }

struct MessagesFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    void SetUp() override {
        window.makeKey();
        ViewController::setRootViewController(window, root);
    }
    void TearDown() override {
        vclock.clock.advance(3000); // let fades finish on this test's clock
        ProgressHud::dismiss();
        ViewController::setRootViewController(window, nullptr);
    }
};

TEST_F(MessagesFixture, AlertButtonsRunTheirHandlerOnceAfterTheAlertIsGone) {
    std::vector<QString> ran;
    auto alert = AlertController::make("提示", "此功能仅对特权会员用户开放");
    alert->addAction(AlertAction::make("取消", AlertActionStyle::Cancel,
                                       [&](AlertAction& a) { ran.push_back(a.title()); }));
    alert->addAction(AlertAction::make("赚取特权", AlertActionStyle::Default,
                                       [&](AlertAction& a) { ran.push_back(a.title()); }));
    bool shown = false;
    root->presentViewController(alert, true, [&] { shown = true; });
    vclock.clock.advance(1000);
    ASSERT_TRUE(shown);
    // Two buttons side by side, the cancel button on the left even though it was added first.
    Button* cancel = alert->buttonForAction(0);
    Button* confirm = alert->buttonForAction(1);
    EXPECT_LT(centreInWindow(cancel).x(), centreInWindow(confirm).x());
    EXPECT_DOUBLE_EQ(centreInWindow(cancel).y(), centreInWindow(confirm).y());
    EXPECT_EQ(root->appearance(), ViewController::Appearance::Appeared); // stays on screen

    const QPointF confirmAt = centreInWindow(confirm), cancelAt = centreInWindow(cancel);
    window.tap(confirmAt);
    EXPECT_TRUE(ran.empty()) << "handlers run once the alert has gone";
    // Taps as the alert goes land its dismissal and reach the screen below, not its buttons.
    window.tap(confirmAt);
    window.tap(cancelAt);
    EXPECT_EQ(ran, (std::vector<QString>{"赚取特权"}));
    vclock.clock.advance(1000);
    EXPECT_EQ(ran, (std::vector<QString>{"赚取特权"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    window.tap(QPointF(187, 333));
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(MessagesFixture, ThreeActionsStackWithCancelLast) {
    auto alert = AlertController::make("", "");
    alert->addAction(AlertAction::make("取消", AlertActionStyle::Cancel));
    alert->addAction(AlertAction::make("A", AlertActionStyle::Default));
    alert->addAction(AlertAction::make("删除", AlertActionStyle::Destructive));
    alert->loadViewIfNeeded();
    const double yCancel = alert->buttonForAction(0)->frame().top();
    EXPECT_GT(yCancel, alert->buttonForAction(1)->frame().top());
    EXPECT_GT(yCancel, alert->buttonForAction(2)->frame().top());
    EXPECT_EQ(alert->buttonForAction(2)->currentTitleColor(), QColor(0xff, 0x3b, 0x30));
}

TEST_F(MessagesFixture, NewToastReplacesTheOldOneAndLastsTwoSeconds) {
    auto host = root->viewPtr();
    Toast::show(host, "first");
    View* first = Toast::current();
    ASSERT_TRUE(first);
    vclock.clock.advance(500);
    Toast::show(host, "second");
    View* second = Toast::current();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    int toasts = 0;
    for (const auto& sub : host->subviews())
        toasts += sub.get() == second || sub.get() == first;
    EXPECT_EQ(toasts, 1);
    // Centred on the host.
    EXPECT_EQ(second->frame().center(), host->bounds().center());
    vclock.clock.advance(2000);
    EXPECT_EQ(Toast::current(), second) << "still on screen while it fades";
    vclock.clock.advance(500);
    EXPECT_EQ(Toast::current(), nullptr);

    // From another thread: it shows once the main queue runs, after removing the one up.
    Toast::show(host, "third");
    std::thread worker([host] { Toast::show(host, "from a worker"); });
    worker.join();
    uitest::drainMain();
    ASSERT_TRUE(Toast::current());
    auto* label = dynamic_cast<Label*>(Toast::current()->subviews().front().get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "from a worker");
    int count = 0;
    for (const auto& sub : host->subviews())
        count += sub->subviews().size() == 1 && dynamic_cast<Label*>(sub->subviews().front().get());
    EXPECT_EQ(count, 1);

    // No text: the toast on screen goes and nothing shows.
    Toast::show(host, "");
    EXPECT_EQ(Toast::current(), nullptr);
}

TEST_F(MessagesFixture, ProgressHudBlocksTouchesAndDismissesItself) {
    int taps = 0;
    auto button = std::make_shared<Button>(QRectF(100, 300, 175, 60));
    button->addTarget(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
    root->view()->addSubview(button);

    ProgressHud::show();
    ASSERT_TRUE(ProgressHud::isVisible());
    window.tap(QPointF(180, 330));
    EXPECT_EQ(taps, 0) << "modal: the screen below gets no touch";
    ProgressHud::dismiss();
    EXPECT_FALSE(ProgressHud::isVisible());
    window.tap(QPointF(180, 330));
    EXPECT_EQ(taps, 1);

    ProgressHud::setMinimumDismissTimeInterval(15);
    ProgressHud::setMaximumDismissTimeInterval(30);
    EXPECT_DOUBLE_EQ(ProgressHud::displayDurationForString("网络错误"), 15);
    EXPECT_DOUBLE_EQ(ProgressHud::displayDurationForString(QString(1000, 'x')), 30);
    ProgressHud::showErrorWithStatus("网络错误");
    vclock.clock.advance(14000);
    EXPECT_TRUE(ProgressHud::isVisible());
    vclock.clock.advance(1100);
    EXPECT_FALSE(ProgressHud::isVisible());
    ProgressHud::resetAppearance();
}

} // namespace

// The window turns while an overlay of the kit shows: each overlay is laid out again for the
// turned window (its box centred, an action sheet at the foot), never left where the upright
// window had it, and its button still answers.
TEST_F(MessagesFixture, OverlaysAreLaidOutAgainWhenTheWindowTurns) {
    struct Case {
        const char* name;
        std::function<View*()> show; // the box that must lie in the window
        bool atFoot;
    };
    std::shared_ptr<AlertController> alert;
    auto present = [&](AlertControllerStyle style) {
        alert = AlertController::make("提示", "此功能仅对特权会员用户开放", style);
        alert->addAction(AlertAction::make("取消", AlertActionStyle::Cancel));
        root->presentViewController(alert, false);
        return alert->box();
    };
    const Case cases[] = {
        {"alert", [&] { return present(AlertControllerStyle::Alert); }, false},
        {"action sheet", [&] { return present(AlertControllerStyle::ActionSheet); }, true},
        {"progress indicator",
         [] {
             ProgressHud::showWithStatus("加载中");
             return ProgressHud::hudView()->subviews().front().get();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View* box = c.show();
        ASSERT_TRUE(box);
        for (const bool landscape : {true, false}) {
            window.setLandscape(landscape);
            window.view()->layoutIfNeeded();
            const QRectF shown(QPointF(0, 0), QSizeF(window.screenSize()));
            const QRectF place = box->convertRectTo(box->bounds(), nullptr);
            EXPECT_TRUE(shown.contains(place))
                << (landscape ? "landscape " : "upright ") << place.x() << "," << place.y();
            EXPECT_NEAR(place.center().x(), shown.center().x(), 0.5);
            if (c.atFoot)
                EXPECT_GT(place.top(), shown.center().y());
            else
                EXPECT_NEAR(place.center().y(), shown.center().y(), 0.5);
        }
        window.setLandscape(true);
        window.view()->layoutIfNeeded();
        if (alert) {
            window.tap(centreInWindow(alert->buttonForAction(0)));
            vclock.clock.advance(1000);
            EXPECT_EQ(root->presentedViewController(), nullptr) << "its cancel answers";
            alert.reset();
        } else {
            ProgressHud::dismiss();
        }
        window.setLandscape(false);
    }
}
