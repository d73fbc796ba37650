// The people screens' fixture.
#include "PeopleFixture.h"

#include "BackendApi.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Window.h"
#include "model/UserModel.h"

#include <QCoreApplication>

using namespace kit::ui;

namespace usertest {

void PeopleTest::SetUp() {
    BindingTest::SetUp();
    signIn();
    showHost();
}

QString PeopleTest::me() const {
    return model::UserModel::current()->token_id();
}

void PeopleTest::settleRequests() {
    for (int i = 0; i < 3; ++i) {
        drainRequests();
        advance(400);
    }
}

ViewController* PeopleTest::top() const {
    return nav->topViewController();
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
        window->sendTouch(TouchPhase::Moved, from + (to - from) * (double(i) / kSteps));
    }
    window->sendTouch(TouchPhase::Ended, to);
    advance(1000);
}

namespace {
bool picturesLoaded(View& root) {
    if (root.isHidden())
        return true;
    if (auto* image = dynamic_cast<ImageView*>(&root)) {
        const QUrl url = image->imageURL();
        if (url.isValid() && !url.isEmpty() && ImageCache::shared().cachedImage(url).isNull())
            return false;
    }
    for (const auto& child : root.subviews())
        if (!picturesLoaded(*child))
            return false;
    return true;
}
} // namespace

void PeopleTest::shot(const QString& name) {
    advance(100);
    waitFor([&] { return picturesLoaded(*window->view()); });
    advance(100);
    userShot(name);
}

model::MediaUserModelPtr PeopleTest::userRef(const QString& id, const QString& type) {
    auto user = std::make_shared<model::MediaUserModel>();
    user->userId = id;
    user->userType = type;
    return user;
}

} // namespace usertest
