// The fixture of the phone-binding tests: the shell's fixture (a fresh controller, a key window
// on the virtual clock), the local backend on 127.0.0.1 as the only host, the user screens
// registered from their table, a user signed in through the backend, and helpers that type,
// tap, read toasts and alerts, and save screenshots.
#pragma once

#include "app/ShellFixture.h"

#include "BackendServer.h"

#include "kit/ui/AlertController.h"
#include "kit/ui/TextField.h"

#include <QJsonObject>

#include <functional>

namespace usertest {

class BindingTest : public shelltest::ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs the device in through the backend; the token pair becomes the current user's.
    void signIn();
    // Binds a number to another account on the backend.
    void bindElsewhere(const QString& countryCode, const QString& mobile);
    // Runs the event loop until `done` holds, for at most 10 s of real time.
    static bool waitFor(const std::function<bool()>& done);
    // Waits for the requests in flight to end.
    void drainRequests();
    // Moves the virtual clock on by `ms` and delivers what it handed to the main queue.
    void advance(std::int64_t ms);
    // A plain screen in a navigation stack as the window's root.
    std::shared_ptr<kit::ui::NavigationController> showHost();
    // Taps the middle of `view` through the window.
    void tapView(kit::ui::View& view);
    // Starts editing `field` and types `text` key by key.
    void type(kit::ui::TextField& field, const QString& text);
    // The text of the toast on screen ("" when none).
    static QString toastText();
    // The alert presented over the root screen, or nullptr.
    kit::ui::AlertController* alert();
    // Taps the alert's button titled `title`.
    void tapAlert(const QString& title);
    // The decrypted parameters of the requests to `path`, in order.
    std::vector<QJsonObject> paramsOf(const QString& path) const;
    // Saves the window as <build>/screenshots/user/NAME.png.
    void userShot(const QString& name);

    std::unique_ptr<backend::BackendServer> server;
    std::shared_ptr<kit::ui::NavigationController> nav;
};

} // namespace usertest
