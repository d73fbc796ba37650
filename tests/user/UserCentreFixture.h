// The fixture of the user-centre screen tests: the backend shell fixture with the user and
// catalogue screens registered, a window, a device signed in through the backend (which gives
// every new user its demo history and favourites), and helpers that show a screen in a
// navigation stack, tap, pull, find labels and save screenshots under <build>/screenshots/user/.
#pragma once

#include "app/BackendShellFixture.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class SelectDeleView;

namespace kit::ui {
class Label;
class ScrollView;
} // namespace kit::ui

namespace usertest {

class UserCentreTest : public shelltest::BackendShellTest {
protected:
    UserCentreTest() : BackendShellTest({userScreens, browseScreens}) {}
    void SetUp() override;

    // A navigation stack with a plain host screen as the window's root, `screen` pushed on it
    // (tab bar hidden, as every opener of the user-centre screens pushes), settled.
    std::shared_ptr<kit::ui::NavigationController>
    showScreen(const std::shared_ptr<QRXBaseViewController>& screen);
    // The screen on top of `nav` (or of the fixture's stack).
    kit::ui::ViewController* topScreen();

    // Taps the middle of `view` (or a point in window coordinates) through the window.
    void tapView(kit::ui::View& view);
    void tapAt(const QPointF& windowPoint);
    // Drags `scroll` down by `distance` points from its middle and lets go (pull-to-refresh),
    // or up (negative distance) to reach a load-more footer.
    void drag(kit::ui::ScrollView& scroll, double distance);

    // A scripted fault for the next request of a path only (code and message for Kind::Code).
    static backend::Fault once(backend::Fault::Kind kind, int code = 0);
    // Waits until the backend has logged `count` requests to `path`.
    bool waitForRequests(const QString& path, std::size_t count);

    // The select bar's delete button reads `title` (it follows the selection a main-queue turn
    // later).
    void expectDeleteTitle(SelectDeleView& bar, const QString& title);
    // Taps "轻击重试" on the screen's no-network placeholder (a failure when none is shown).
    void tapRetry(QRXBaseViewController& screen);
    // The first shown label under `root` with exactly `text` (hidden subtrees skipped).
    static kit::ui::Label* findLabel(kit::ui::View& root, const QString& text);
    // Whether `view` and all of its ancestors are shown.
    static bool isShown(const kit::ui::View& view);
    // Saves the window as <build>/screenshots/user/NAME.png once its pictures have arrived and
    // returns the picture (2 pixels a point).
    QImage userShot(const QString& name) { return saveShot(QStringLiteral("user"), name, 500); }
};

} // namespace usertest
