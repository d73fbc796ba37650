// The fixture of the people screens' tests (user page, card, follows and fans, uploads, avatar
// and nickname): the phone-binding fixture's backend, window and signed-in user, a plain screen
// in a navigation stack, and helpers that open a screen, wait for its requests, swipe, and read
// what the backend holds for the signed-in user.
#pragma once

#include "BindingFixture.h"

#include "kit/ui/NavigationController.h"
#include "model/MediaUserModel.h"

#include <QJsonObject>

#include <memory>

namespace usertest {

class PeopleTest : public BindingTest {
protected:
    void SetUp() override;

    // The signed-in user's id.
    QString me() const;
    // Pushes `screen` on the host stack and waits for its requests and animations.
    template <class Screen> std::shared_ptr<Screen> open(std::shared_ptr<Screen> screen) {
        nav->pushViewController(screen, false);
        settleRequests();
        return screen;
    }
    // Waits for the requests in flight, then lets the main queue and animations run.
    void settleRequests();
    kit::ui::ViewController* top() const;
    // The backend's answer to `path` for the signed-in user.
    QJsonObject api(const QString& path, const QJsonObject& params);
    // Backend calls logged for `path` since the last clearLog.
    int sent(const QString& path) const { return int(paramsOf(path).size()); }
    // A one-finger swipe through the window from `from` to `to`.
    void swipe(const QPointF& from, const QPointF& to);
    // Saves the window as a screenshot once its pictures have arrived.
    void shot(const QString& name);
    static model::MediaUserModelPtr userRef(const QString& id, const QString& type);
};

} // namespace usertest
