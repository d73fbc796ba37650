// The people screens' fixture.
#include "PeopleFixture.h"

#include "BackendApi.h"
#include "kit/ui/Window.h"
#include "model/UserModel.h"

using namespace kit::ui;

namespace usertest {

// Puts a fresh navigation stack in the window before each test and gives tests the means to drive
// it: rounds of request draining and time, stepped touches, and direct backend calls. Calls
// through `api` carry the current user's token, so they need a signed-in user.
void PeopleTest::SetUp() {
    UserCentreTest::SetUp();
    showHost();
}

void PeopleTest::showHost() {
    nav = std::make_shared<NavigationController>(std::make_shared<QRXBaseViewController>());
    ViewController::setRootViewController(*window, nav);
    advance(500);
}

void PeopleTest::settleRequests() {
    // Repeated because a reply handled in one round may start requests that the next has to drain.
    for (int i = 0; i < 3; ++i) {
        drainRequests();
        advance(400);
    }
}

QJsonObject PeopleTest::api(const QString& path, const QJsonObject& params) {
    auto user = model::UserModel::current();
    backend::ApiCall call{path, params, user->token(), user->token_id()};
    return server->api().handle(call, server->baseUrl()).data.toObject();
}

void PeopleTest::swipe(const QPointF& from, const QPointF& to) {
    window->sendTouch(TouchPhase::Began, from);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        advance(16);
        // A swipe of 80 points moves 10 a step, and i = 8 lands exactly on `to`.
        window->sendTouch(TouchPhase::Moved, from + (to - from) * (double(i) / kSteps));
    }
    window->sendTouch(TouchPhase::Ended, to);
    advance(1000);
}

model::MediaUserModelPtr PeopleTest::userRef(const QString& id, const QString& type) {
    auto user = std::make_shared<model::MediaUserModel>();
    user->userId = id;
    user->userType = type;
    return user;
}

} // namespace usertest
