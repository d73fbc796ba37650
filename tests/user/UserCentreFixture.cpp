// The user-centre tests' fixture.
#include "UserCentreFixture.h"

#include "app/ScreenFactory.h"
#include "app/SelectDeleView.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Toast.h"
#include "model/ReplyValue.h"
#include "net/NetConfig.h"
#include "shell/screens/ScreenTable.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QJsonArray>

using namespace kit::ui;

namespace usertest {

namespace {
// A screen with nothing on it, standing for the screen that opens the one under test.
class HostScreen : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("HostScreen"); }
    void viewDidLoad() override {
        QRXBaseViewController::viewDidLoad();
        setQztitle(QStringLiteral("我的"));
    }
};

void registerTables(bool on) {
    for (const ScreenTable& table : {userScreens(), browseScreens()})
        for (const ScreenRow& row : table)
            if (row.make)
                ScreenFactory::registerScreen(row.name, on ? row.make : ScreenFactory::Maker());
}

void collectTexts(View& view, QStringList& out) {
    if (view.isHidden() || view.alpha() <= 0)
        return;
    if (auto* label = dynamic_cast<Label*>(&view); label && !label->text().isEmpty())
        out << label->text();
    for (const auto& sub : view.subviews())
        collectTexts(*sub, out);
}
} // namespace

void UserCentreTest::SetUp() {
    ShellTest::SetUp();
    server = std::make_unique<backend::BackendServer>();
    ASSERT_GT(server->start(0), 0);
    NetConfig::setFallbackHostOverride(server->baseUrl());
    settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
    registerTables(true);
    ImageCache::shared().clearMemory();
    ImageCache::shared().clearDisk();
    makeWindow();
    VazAvaVud::defaultObj().setNetType(3);
    signIn();
}

void UserCentreTest::TearDown() {
    if (window)
        ViewController::setRootViewController(*window, nullptr);
    nav.reset();
    server->releaseHeld();
    drainRequests();
    registerTables(false);
    ShellTest::TearDown();
    server->stop();
    NetConfig::setFallbackHostOverride(QString());
}

void UserCentreTest::signIn() {
    bool answered = false;
    QZRequestManager::manger().userLoginWithsuccess(
        [&](const QJsonObject& reply) {
            answered = true;
            const QJsonObject data = reply.value("data").toObject();
            auto user = VazAvaVud::defaultObj().userModel();
            user->setToken(model::ReplyValue::rawText(data, "token"));
            user->setToken_id(model::ReplyValue::rawText(data, "token_id"));
            m_userId = model::ReplyValue::rawText(data, "token_id");
        },
        [&](const kit::HttpError&) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_FALSE(m_userId.isEmpty());
    server->clearLog();
}

bool UserCentreTest::waitFor(const std::function<bool()>& done) {
    return testsupport::waitFor(done);
}

void UserCentreTest::drainRequests() {
    waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
}

void UserCentreTest::advance(std::int64_t ms) {
    QCoreApplication::processEvents();
    clock.clock.advance(ms);
    QCoreApplication::processEvents();
    if (window)
        window->view()->layoutIfNeeded();
}

std::shared_ptr<NavigationController>
UserCentreTest::showScreen(const std::shared_ptr<QRXBaseViewController>& screen) {
    nav = std::make_shared<NavigationController>(std::make_shared<HostScreen>());
    ViewController::setRootViewController(*window, nav);
    advance();
    screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, false);
    advance();
    return nav;
}

ViewController* UserCentreTest::topScreen() {
    return nav ? nav->topViewController() : nullptr;
}

void UserCentreTest::tapView(View& view) {
    window->view()->layoutIfNeeded();
    tapAt(view.convertRectTo(view.bounds(), nullptr).center());
}

void UserCentreTest::tapAt(const QPointF& windowPoint) {
    window->tap(windowPoint);
    QCoreApplication::processEvents();
    advance(0);
}

void UserCentreTest::drag(ScrollView& scroll, double distance) {
    window->view()->layoutIfNeeded();
    const QRectF r = scroll.convertRectTo(scroll.bounds(), nullptr);
    const QPointF from(r.center().x(), distance > 0 ? r.top() + 60 : r.bottom() - 60);
    const QPointF to = from + QPointF(0, distance);
    window->sendTouch(TouchPhase::Began, from);
    for (int i = 1; i <= 10; ++i) {
        clock.clock.advance(16);
        window->sendTouch(TouchPhase::Moved, from + (to - from) * (i / 10.0));
    }
    // Held still before letting go, so the scroll view does not fling.
    clock.clock.advance(200);
    window->sendTouch(TouchPhase::Moved, to);
    window->sendTouch(TouchPhase::Ended, to);
    advance(1000);
}

std::vector<QJsonObject> UserCentreTest::paramsOf(const QString& path) const {
    std::vector<QJsonObject> out;
    for (const auto& entry : server->requestLog())
        if (QString::fromStdString(entry.path) == path)
            out.push_back(entry.params.toObject());
    return out;
}

QStringList UserCentreTest::apiPaths() const {
    QStringList paths;
    for (const auto& entry : server->requestLog())
        if (entry.method == "POST")
            paths << QString::fromStdString(entry.path);
    return paths;
}

backend::Fault UserCentreTest::once(backend::Fault::Kind kind, int code) {
    backend::Fault f;
    f.kind = kind;
    f.code = code;
    f.msg = QStringLiteral("服务器繁忙");
    f.times = 1;
    return f;
}

bool UserCentreTest::waitForRequests(const QString& path, std::size_t count) {
    return waitFor([&] { return paramsOf(path).size() >= count; });
}

void UserCentreTest::expectDeleteTitle(SelectDeleView& bar, const QString& title) {
    waitFor([&] { return bar.deleAllBtn().title() == title; });
    EXPECT_EQ(bar.deleAllBtn().title(), title);
}

void UserCentreTest::tapRetry(QRXBaseViewController& screen) {
    View* placeholder = screen.hasNONetWorkSubView();
    ASSERT_NE(placeholder, nullptr) << "no placeholder shown";
    std::function<Button*(View&)> find = [&](View& v) -> Button* {
        if (auto* b = dynamic_cast<Button*>(&v); b && b->title() == QStringLiteral("轻击重试"))
            return b;
        for (const auto& sub : v.subviews())
            if (Button* found = find(*sub))
                return found;
        return nullptr;
    };
    Button* retry = find(*placeholder);
    ASSERT_NE(retry, nullptr);
    tapView(*retry);
}

Label* UserCentreTest::findLabel(View& root, const QString& text) {
    if (root.isHidden())
        return nullptr;
    if (auto* label = dynamic_cast<Label*>(&root); label && label->text() == text)
        return label;
    for (const auto& sub : root.subviews())
        if (Label* found = findLabel(*sub, text))
            return found;
    return nullptr;
}

QStringList UserCentreTest::shownTexts(View& root) {
    QStringList out;
    collectTexts(root, out);
    return out;
}

bool UserCentreTest::isShown(const View& view) {
    for (const View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0)
            return false;
    return true;
}

QString UserCentreTest::toastText() {
    QCoreApplication::processEvents();
    View* toast = Toast::current();
    if (!toast)
        return {};
    QStringList texts;
    collectTexts(*toast, texts);
    return texts.join(" ");
}

bool UserCentreTest::picturesLoaded(View& root) {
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

void UserCentreTest::userShot(const QString& name) {
    advance();
    waitFor([&] { return picturesLoaded(*window->view()); });
    advance();
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/user";
    QDir().mkpath(folder);
    EXPECT_TRUE(window->renderImage(2).save(folder + "/" + name + ".png"));
}

} // namespace usertest
