// Payloads that name a screen (banners, pop-ups, notices of type 2) open every screen the shell
// registers, by its name and with the fields its registration lists; other names and fields are
// refused. Through the real delegate, its registrations and the real screens on the local backend.
#include "AppDelegateFixture.h"

#include "browse/SearchViewController.h"

namespace {

using namespace kit::ui;
using shelltest::AppDelegateTest;

const QString kForged = QStringLiteral("伪造");

class RoutesByNameTest : public AppDelegateTest {
protected:
    // The screen on top after a type-2 payload with `router`, and the stack back to the home.
    QString route(const QJsonObject& router) {
        VazAvaVud& app = VazAvaVud::defaultObj();
        auto* nav = app.getCurrentVC()->navigationController();
        nav->popToRootViewControllerAnimated(false);
        settle();
        app.selectedIndexWithData({{"type", 2}, {"ios_router", router}});
        settle();
        ViewController* top = app.getCurrentVC();
        QString text = nameOf(top);
        if (top->hidesBottomBarWhenPushed())
            text += " hidesTabBar";
        if (auto* search = dynamic_cast<SearchViewController*>(top); search)
            text += " words=" + search->searchWords();
        if (auto* base = dynamic_cast<QRXBaseViewController*>(top); base && base->qztitle() == kForged)
            text += " title=" + base->qztitle();
        return text;
    }
};

TEST_F(RoutesByNameTest, EveryRegisteredScreenOpensWithItsListedFieldsOnly) {
    VazAvaVud::defaultObj().setLastTerminateTime(static_cast<std::uint64_t>(now()));
    VazAvaVud::resetForTesting();
    launch();
    ASSERT_EQ(root(), "tabs");
    const QString home = nameOf(VazAvaVud::defaultObj().getCurrentVC());
    ASSERT_EQ(home, "HomeViewController");
    struct Case {
        const char* name;
        QJsonObject router;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"search with its words",
         {{"vcname", "SearchViewController"}, {"kvcpath", "searchWords"}, {"kvcvalue", "长河"},
          {"hiddenwhenpush", 1}},
         "SearchViewController hidesTabBar words=长河"},
        {"settings", {{"vcname", "SettingViewController"}}, "SettingViewController"},
        {"a field the screen has but its registration does not list",
         {{"vcname", "SearchViewController"}, {"kvcpath", "qztitle"}, {"kvcvalue", kForged}},
         "SearchViewController words="},
        {"a key path beyond the table",
         {{"vcname", "SettingViewController"}, {"kvcpath", "view.hidden"}, {"kvcvalue", true}},
         "SettingViewController"},
        {"an unknown name", {{"vcname", "QRXDebugConsoleViewController"}}, home},
        {"a screen class nobody registered", {{"vcname", "NetworkSolutionViewController"}}, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(route(c.router).toStdString(), c.expected.toStdString());
    }
}

} // namespace
