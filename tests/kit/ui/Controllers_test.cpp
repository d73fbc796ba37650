// Tests of the screens: appearance callbacks in the platform's order through push, pop,
// present, dismiss and an interactive pop that is cancelled; a tap as a screen transition starts;
// a custom pop animator driven by a percent-driven transition; the tab bar shell and the
// current-screen search it supports.
#include "UiTestHelpers.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PercentDrivenInteractiveTransition.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TabBarItem.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

struct Log {
    std::vector<std::string> lines;
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

class Page : public ViewController {
public:
    Page(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(Qt::white);
        m_log.lines.push_back(m_name + " didLoad");
    }
    void viewWillAppear(bool) override { m_log.lines.push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log.lines.push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { m_log.lines.push_back(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { m_log.lines.push_back(m_name + " didDisappear"); }

private:
    std::string m_name;
    Log& m_log;
};

using Lines = std::vector<std::string>;

struct ControllerFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    Log log;
    std::shared_ptr<Page> a = std::make_shared<Page>("A", log);
    std::shared_ptr<Page> b = std::make_shared<Page>("B", log);
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(a);
    void SetUp() override {
        ViewController::setRootViewController(window, nav);
        log.take();
    }
    void TearDown() override { ViewController::setRootViewController(window, nullptr); }
    void settle() { vclock.clock.advance(1000); }
};

TEST_F(ControllerFixture, PushAndPopCallAppearanceInPlatformOrder) {
    nav->pushViewController(b, true);
    EXPECT_EQ(log.take(), (Lines{"B didLoad", "A willDisappear", "B willAppear"}));
    EXPECT_EQ(nav->topViewController(), b.get());
    settle();
    EXPECT_EQ(log.take(), (Lines{"A didDisappear", "B didAppear"}));
    EXPECT_EQ(b->view()->superview(), a->view()->superview() ? nullptr : b->view()->superview());
    EXPECT_EQ(b->navigationController(), nav.get());

    nav->popViewControllerAnimated(true);
    EXPECT_EQ(log.take(), (Lines{"B willDisappear", "A willAppear"}));
    settle();
    EXPECT_EQ(log.take(), (Lines{"B didDisappear", "A didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    nav->pushViewController(b, false); // not animated: all at once
    EXPECT_EQ(log.take(), (Lines{"A willDisappear", "B willAppear", "A didDisappear", "B didAppear"}));
}

TEST_F(ControllerFixture, PresentAndDismissCallAppearanceInPlatformOrder) {
    int presented = 0, dismissed = 0;
    a->presentViewController(b, true, [&] { ++presented; });
    EXPECT_EQ(log.take(), (Lines{"B didLoad", "A willDisappear", "B willAppear"}));
    // The stack presents for the screen inside it.
    EXPECT_EQ(nav->presentedViewController(), b.get());
    EXPECT_EQ(b->presentingViewController(), nav.get());
    settle();
    EXPECT_EQ(log.take(), (Lines{"B didAppear", "A didDisappear"}));
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(b->view()->frame(), QRectF(0, 0, 375, 667));

    // A second presentation while one is up shows nothing.
    auto c = std::make_shared<Page>("C", log);
    bool cShown = false;
    a->presentViewController(c, true, [&] { cShown = true; });
    settle();
    EXPECT_FALSE(cShown);
    EXPECT_TRUE(log.take().empty());

    b->dismissViewControllerAnimated(true, [&] { ++dismissed; });
    EXPECT_EQ(log.take(), (Lines{"B willDisappear", "A willAppear"}));
    settle();
    EXPECT_EQ(log.take(), (Lines{"A didAppear", "B didDisappear"}));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(b->view()->superview(), nullptr);

    // Over the full screen, the screen below stays on screen (a screen that opts out of being
    // made full screen when presented).
    b->setK_automaticallySetModalPresentationStyle(false);
    b->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    a->presentViewController(b, false);
    EXPECT_EQ(log.take(), (Lines{"B willAppear", "B didAppear"}));
    nav->dismissViewControllerAnimated(false);
    EXPECT_EQ(log.take(), (Lines{"B willDisappear", "B didDisappear"}));
}

TEST_F(ControllerFixture, CancelledEdgeSwipeRestoresTheTopScreen) {
    nav->pushViewController(b, false);
    log.take();
    // Drag from the left edge to a third of the width, then let go slowly.
    uitest::drag(window, vclock.clock, QPointF(5, 300), QPointF(125, 300), 6, 16, false);
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_EQ(log.take(), (Lines{"B willDisappear", "A willAppear"}));
    // The top screen follows the finger.
    EXPECT_NEAR(b->view()->transform().dx(), 120, 1);
    vclock.clock.advance(200); // the finger rests, so there is no fling left
    window.sendTouch(TouchPhase::Ended, QPointF(125, 300));
    settle();
    EXPECT_EQ(log.take(), (Lines{"A willDisappear", "A didDisappear", "B willAppear", "B didAppear"}));
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(b->view()->superview(), a->view()->superview() ? nullptr : b->view()->superview());
    EXPECT_TRUE(b->view()->transform().isIdentity());

    // Past half the width it pops.
    uitest::drag(window, vclock.clock, QPointF(5, 300), QPointF(250, 300), 8, 16);
    settle();
    EXPECT_EQ(nav->topViewController(), a.get());
    EXPECT_EQ(log.take(), (Lines{"B willDisappear", "A willAppear", "B didDisappear", "A didAppear"}));

    // The first screen of a stack does not swipe back.
    uitest::drag(window, vclock.clock, QPointF(5, 300), QPointF(250, 300), 8, 16);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_TRUE(log.take().empty());
}

// A tap in the first frames of a transition, where both screens have a button, reaches the screen
// that is coming (the user sees it coming; a second tap on a page's back must not reach the
// screen below, nor a tap on a just-opened page's back the button that opened it).
TEST_F(ControllerFixture, ATapAsATransitionStartsReachesTheComingScreen) {
    std::vector<std::string> tapped;
    const QRectF place(150, 300, 80, 40);
    for (auto* page : {a.get(), b.get()}) {
        auto button = std::make_shared<Button>(place);
        const std::string name = page == a.get() ? "A" : "B";
        button->addTarget(ControlEvent::TouchUpInside, [&tapped, name](Control&) { tapped.push_back(name); });
        page->view()->addSubview(button);
    }
    struct Case {
        const char* name;
        std::function<void()> before, start;
        std::string coming;
    };
    const Case cases[] = {
        {"push", [] {}, [&] { nav->pushViewController(b, true); }, "B"},
        {"pop", [&] { nav->pushViewController(b, false); },
         [&] { nav->popViewControllerAnimated(true); }, "A"},
        {"present", [] {}, [&] { a->presentViewController(b, true); }, "B"},
        {"dismiss", [&] { a->presentViewController(b, false); },
         [&] { b->dismissViewControllerAnimated(true); }, "A"},
    };
    for (const Case& c : cases) {
        for (int afterMs : {0, 100}) {
            c.before();
            c.start();
            vclock.clock.advance(afterMs);
            tapped.clear();
            window.tap(place.center());
            EXPECT_EQ(tapped, std::vector<std::string>{c.coming}) << c.name << " +" << afterMs << " ms";
            settle();
            // Back to A alone for the next case.
            nav->dismissViewControllerAnimated(false);
            nav->popToRootViewControllerAnimated(false);
            settle();
            log.take();
        }
    }
}

// A pop animator and pan-driven interaction as a screen of the application builds them.
struct SlideOff : ViewControllerAnimatedTransitioning {
    double transitionDuration(TransitionContext&) override { return 0.3; }
    void animateTransition(TransitionContext& ctx) override {
        ctx.containerView().insertSubviewBelow(ctx.toView()->sharedFromThis(), ctx.fromView());
        View* from = ctx.fromView();
        const double w = ctx.containerView().bounds().width();
        TransitionContext* c = &ctx;
        ctx.animate(0.3, [from, w](double t) { from->setTransform(View::translation(w * t, 0)); },
                    [c](bool) { c->completeTransition(!c->transitionWasCancelled()); });
    }
};

struct CustomPop : NavigationControllerDelegate {
    std::shared_ptr<PercentDrivenInteractiveTransition> interaction;
    std::shared_ptr<ViewControllerAnimatedTransitioning>
    animationControllerForOperation(NavigationController&, NavigationOperation op, ViewController&,
                                    ViewController&) override {
        return op == NavigationOperation::Pop ? std::make_shared<SlideOff>() : nullptr;
    }
    std::shared_ptr<PercentDrivenInteractiveTransition>
    interactionControllerForAnimationController(NavigationController&,
                                                ViewControllerAnimatedTransitioning& a) override {
        return dynamic_cast<SlideOff*>(&a) ? interaction : nullptr;
    }
};

TEST_F(ControllerFixture, CustomAnimatorWithPercentDrivenInteraction) {
    CustomPop custom;
    nav->setDelegate(&custom);
    nav->pushViewController(b, false);
    log.take();
    for (double released : {0.5, 0.51}) {
        custom.interaction = std::make_shared<PercentDrivenInteractiveTransition>();
        nav->popViewControllerAnimated(true);
        custom.interaction->updateInteractiveTransition(0.3);
        EXPECT_NEAR(b->view()->transform().dx(), 0.3 * 375, 0.01);
        custom.interaction->updateInteractiveTransition(released);
        if (released > 0.5)
            custom.interaction->finishInteractiveTransition();
        else
            custom.interaction->cancelInteractiveTransition();
        custom.interaction.reset();
        settle();
        EXPECT_EQ(nav->topViewController(), released > 0.5 ? a.get() : b.get()) << released;
        b->view()->setTransform(QTransform());
    }
    nav->setDelegate(nullptr);
}

TEST(TabBarController, SelectsTabsAndForwardsAppearanceToTheVisibleScreen) {
    testsupport::ScopedVirtualClock vclock;
    Window window(QSize(375, 812));
    Log log;
    auto home = std::make_shared<Page>("Home", log);
    auto user = std::make_shared<Page>("User", log);
    auto homeNav = std::make_shared<NavigationController>(home);
    auto userNav = std::make_shared<NavigationController>(user);
    homeNav->setTitle("首页");
    userNav->setTitle("我的");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({homeNav, userNav});
    ViewController::setRootViewController(window, tabs);
    EXPECT_EQ(log.take(), (Lines{"Home didLoad", "Home willAppear", "Home didAppear"}));
    EXPECT_EQ(tabs->tabBar().frame(), QRectF(0, 812 - 49 - 34, 375, 49 + 34));
    EXPECT_EQ(tabs->tabBar().items()[1]->title(), "我的");

    struct Refuse : TabBarControllerDelegate {
        int selected = -1;
        bool allow = false;
        bool shouldSelectViewController(TabBarController&, ViewController&) override { return allow; }
        void didSelectViewController(TabBarController& t, ViewController&) override {
            selected = t.selectedIndex();
        }
    } delegate;
    tabs->setDelegate(&delegate);
    const QPointF secondTab(375 * 0.75, 812 - 60);
    window.tap(secondTab);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    delegate.allow = true;
    window.tap(secondTab);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(delegate.selected, 1);
    EXPECT_EQ(log.take(), (Lines{"User didLoad", "Home willDisappear", "User willAppear",
                                 "Home didDisappear", "User didAppear"}));

    // A pushed screen that hides the bottom bar hides the tab bar until it is popped.
    auto detail = std::make_shared<Page>("Detail", log);
    detail->setHidesBottomBarWhenPushed(true);
    userNav->pushViewController(detail, true);
    EXPECT_TRUE(tabs->isTabBarHidden());
    vclock.clock.advance(1000);
    userNav->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->isTabBarHidden());

    // Badges are subviews of the bar.
    userNav->tabBarItem().setBadgeValue("3");
    tabs->tabBar().layoutIfNeeded();
    ASSERT_TRUE(tabs->tabBar().badgeView(1));
    EXPECT_FALSE(tabs->tabBar().badgeView(1)->isHidden());
    EXPECT_TRUE(tabs->tabBar().badgeView(0)->isHidden());
    tabs->setDelegate(nullptr);
    ViewController::setRootViewController(window, nullptr);
}

// The tab shell frees its screens (and their items) before its view and bar; a screen kept
// elsewhere may outlive the bar. Neither order touches freed memory (AddressSanitizer).
TEST(TabBarController, ItemsAndTheBarMayGoInEitherOrder) {
    {
        auto tabs = std::make_shared<TabBarController>();
        auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        nav->setTitle("首页");
        tabs->setViewControllers({nav});
        tabs->view();
        nav.reset();
        tabs.reset(); // the screens go first, then the bar
    }
    auto kept = std::make_shared<ViewController>();
    kept->setTitle("我的");
    {
        auto tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({kept});
        tabs->view();
    }
    kept->tabBarItem().setBadgeValue("1"); // the bar is gone: nobody is told
    EXPECT_EQ(kept->tabBarItem().badgeValue(), "1");
}

} // namespace
