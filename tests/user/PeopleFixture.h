// The people screens' tests (user page, card, follows and fans, uploads, avatar and nickname) on
// the user-centre fixture: a plain screen in a navigation stack to open them on, and helpers
// that open a screen and wait for its requests, swipe, and ask the backend what it holds for the
// signed-in user.
#pragma once

#include "UserCentreFixture.h"

#include "kit/ui/NavigationController.h"
#include "model/MediaUserModel.h"

#include <QJsonObject>

#include <memory>

namespace usertest {

class PeopleTest : public UserCentreTest {
protected:
    void SetUp() override;

    // A navigation stack holding only a plain screen as the window's root.
    void showHost();
    // The signed-in user's id.
    QString me() const { return userId(); }
    // Pushes `screen` on the host stack and waits for its requests and animations.
    template <class Screen> std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        nav->pushViewController(screen, false);
        settleRequests();
        return screen;
    }
    // Waits for the requests in flight, then lets the main queue and animations run.
    void settleRequests();
    kit::ui::ViewController* top() const { return nav->topViewController(); }
    // The backend's answer to `path` for the signed-in user.
    QJsonObject api(const QString& path, const QJsonObject& params);
    // Requests logged for `path` since the sign-in.
    int sent(const QString& path) const { return int(paramsOf(path).size()); }
    // A one-finger swipe through the window from `from` to `to`.
    void swipe(const QPointF& from, const QPointF& to);
    static model::MediaUserModelPtr userRef(const QString& id, const QString& type);
};

} // namespace usertest
