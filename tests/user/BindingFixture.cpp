// The phone-binding tests' fixture.
#include "BindingFixture.h"

#include "BackendApi.h"
#include "app/ScreenFactory.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Toast.h"
#include "model/ReplyValue.h"
#include "net/NetConfig.h"
#include "shell/screens/ScreenTable.h"
#include "support/WaitFor.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>

using namespace kit::ui;

namespace usertest {

namespace {
// A screen with nothing on it, standing for the screen that opens the binding.
class HostScreen : public QRXBaseViewController {
public:
    QString className() const override { return QStringLiteral("HostScreen"); }
    void viewDidLoad() override {
        QRXBaseViewController::viewDidLoad();
        setQztitle(QStringLiteral("我的"));
        view()->setBackgroundColor(QColor(0xf2, 0xf2, 0xf2));
    }
};

void collectTexts(View& view, QStringList& out) {
    if (auto* label = dynamic_cast<Label*>(&view); label && !label->text().isEmpty())
        out << label->text();
    for (const auto& sub : view.subviews())
        collectTexts(*sub, out);
}
} // namespace

void BindingTest::SetUp() {
    ShellTest::SetUp();
    server = std::make_unique<backend::BackendServer>();
    ASSERT_GT(server->start(0), 0);
    NetConfig::setFallbackHostOverride(server->baseUrl());
    settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
    for (const ScreenRow& row : userScreens())
        if (row.make)
            ScreenFactory::registerScreen(row.name, row.make);
    makeWindow();
    VazAvaVud::defaultObj().setNetType(3);
}

void BindingTest::TearDown() {
    Keyboard::endEditing();
    if (window)
        ViewController::setRootViewController(*window, nullptr);
    nav.reset();
    server->releaseHeld();
    drainRequests();
    for (const ScreenRow& row : userScreens())
        ScreenFactory::registerScreen(row.name, {});
    ShellTest::TearDown();
    server->stop();
    NetConfig::setFallbackHostOverride(QString());
}

void BindingTest::signIn() {
    bool answered = false;
    QZRequestManager::manger().userLoginWithsuccess(
        [&](const QJsonObject& reply) {
            answered = true;
            const QJsonObject data = reply.value("data").toObject();
            auto user = VazAvaVud::defaultObj().userModel();
            user->setToken(model::ReplyValue::rawText(data, "token"));
            user->setToken_id(model::ReplyValue::rawText(data, "token_id"));
        },
        [&](const kit::HttpError&) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_FALSE(VazAvaVud::defaultObj().userModel()->token().isEmpty());
}

void BindingTest::bindElsewhere(const QString& countryCode, const QString& mobile) {
    backend::BackendApi& api = server->api();
    backend::ApiCall login{"/App/User/newLogin", QJsonObject{{"old_key", "another-device"}}};
    const QJsonObject session = api.handle(login, server->baseUrl()).data.toObject();
    backend::ApiCall bind{"/App/UserInfo/addMobile",
                          QJsonObject{{"country_code", countryCode},
                                      {"mobile", mobile},
                                      {"captcha", backend::BackendApi::kDemoCaptcha},
                                      {"is_must", "0"}},
                          session.value("token").toString(), session.value("token_id").toString()};
    ASSERT_EQ(api.handle(bind, server->baseUrl()).code, 200);
}

bool BindingTest::waitFor(const std::function<bool()>& done) {
    return testsupport::waitFor(done);
}

void BindingTest::drainRequests() {
    waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
}

void BindingTest::advance(std::int64_t ms) {
    QCoreApplication::processEvents();
    clock.clock.advance(ms);
    QCoreApplication::processEvents();
    if (window)
        window->view()->layoutIfNeeded();
}

std::shared_ptr<NavigationController> BindingTest::showHost() {
    nav = std::make_shared<NavigationController>(std::make_shared<HostScreen>());
    ViewController::setRootViewController(*window, nav);
    advance(500);
    return nav;
}

void BindingTest::tapView(View& view) {
    window->view()->layoutIfNeeded();
    const QRectF r = view.convertRectTo(view.bounds(), nullptr);
    window->tap(r.center());
    QCoreApplication::processEvents();
}

void BindingTest::type(TextField& field, const QString& text) {
    if (!field.isEditing())
        tapView(field);
    ASSERT_TRUE(field.isEditing());
    for (const QChar c : text) {
        ASSERT_NE(field.editor(), nullptr) << "editing ended before " << c.toLatin1();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field.editor(), &press);
    }
    QCoreApplication::processEvents();
}

QString BindingTest::toastText() {
    QCoreApplication::processEvents();
    View* toast = Toast::current();
    if (!toast)
        return {};
    QStringList texts;
    collectTexts(*toast, texts);
    return texts.join(" ");
}

AlertController* BindingTest::alert() {
    auto root = ViewController::rootViewController(window.get());
    ViewController* top = root.get();
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return dynamic_cast<AlertController*>(top);
}

void BindingTest::tapAlert(const QString& title) {
    AlertController* a = alert();
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < int(a->actions().size()); ++i)
        if (a->actions()[i]->title() == title) {
            tapView(*a->buttonForAction(i));
            advance(500);
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

std::vector<QJsonObject> BindingTest::paramsOf(const QString& path) const {
    std::vector<QJsonObject> out;
    for (const auto& entry : server->requestLog())
        if (QString::fromStdString(entry.path) == path)
            out.push_back(entry.params.toObject());
    return out;
}

void BindingTest::userShot(const QString& name) {
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/user";
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    window->view()->layoutIfNeeded();
    EXPECT_TRUE(window->renderImage(2).save(folder + "/" + name + ".png"));
}

} // namespace usertest
