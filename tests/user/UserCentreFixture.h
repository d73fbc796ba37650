// The fixture of the user-centre screen tests: the shell's fixture (a fresh controller, a key
// window on the virtual clock), the local backend on 127.0.0.1 as the only host, the user and
// catalogue screens registered from their tables, a clean image cache, a device signed in
// through the backend (which gives every new user its demo history and favourites), and helpers
// that show a screen in a navigation stack, tap, pull, read the backend's request log, find
// labels and save screenshots under <build>/screenshots/user/.
#pragma once

#include "app/ShellFixture.h"

#include "BackendServer.h"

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

class UserCentreTest : public shelltest::ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs the device in through the backend (as the home tab's device login does); the token
    // pair becomes the current user's. Called by SetUp; a test may call it again after
    // makeWindow() with another size, it keeps the same user.
    void signIn();
    // The backend's id of the signed-in user (for BackendApi calls that replace its lists).
    QString userId() const { return m_userId; }

    // Runs the event loop until `done` holds, for at most 10 s of real time.
    static bool waitFor(const std::function<bool()>& done);
    // Waits for the requests in flight to end.
    void drainRequests();
    // Moves the virtual clock on by `ms`, delivers what it handed to the main queue, lays out.
    void advance(std::int64_t ms = 500);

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

    // The decrypted parameters of the requests to `path`, in order; the API paths seen, in order.
    std::vector<QJsonObject> paramsOf(const QString& path) const;
    QStringList apiPaths() const;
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
    // Every shown label text under `root`, in tree order.
    static QStringList shownTexts(kit::ui::View& root);
    // Whether `view` and all of its ancestors are shown.
    static bool isShown(const kit::ui::View& view);
    // The text of the toast on screen ("" when none).
    static QString toastText();
    // Every picture of the subtree that loads from an address has arrived.
    bool picturesLoaded(kit::ui::View& root);
    // Saves the window as <build>/screenshots/user/NAME.png once its pictures have arrived.
    void userShot(const QString& name);

    std::unique_ptr<backend::BackendServer> server;
    std::shared_ptr<kit::ui::NavigationController> nav;

private:
    QString m_userId;
};

} // namespace usertest
