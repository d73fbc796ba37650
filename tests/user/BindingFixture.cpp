// The phone-binding tests' fixture.
#include "BindingFixture.h"

#include "BackendApi.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"

#include <QKeyEvent>
#include <QLineEdit>

using namespace kit::ui;

namespace usertest {

// Gives the binding tests a window on top of the shell fixture and the means to act on it. Input
// takes the path of a real user: layout, then a tap at window coordinates, then key events to the
// field's editor. The other device's binding goes straight to the backend's API object instead,
// leaving the screen under test alone. The base class is set up first and taken down last.
void BindingTest::SetUp() {
    BackendShellTest::SetUp();
    makeWindow();
}

void BindingTest::TearDown() {
    // Editing ends before the base class takes its part down, so no editor stays active during it.
    Keyboard::endEditing();
    BackendShellTest::TearDown();
}

void BindingTest::bindElsewhere(const QString& countryCode, const QString& mobile) {
    backend::BackendApi& api = server->api();
    // The second device gets a session of its own, and its tokens sign the binding; the test's
    // user is not involved.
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

void BindingTest::tapView(View& view) {
    window->view()->layoutIfNeeded();
    // Converting to nullptr gives window coordinates, which tap() expects. The layout above must
    // be current, or the tap would land at the view's old place.
    const QRectF r = view.convertRectTo(view.bounds(), nullptr);
    window->tap(r.center());
    QCoreApplication::processEvents();
}

void BindingTest::type(TextField& field, const QString& text) {
    // A field already being edited is not tapped again, so a later call continues where the last
    // one stopped.
    if (!field.isEditing())
        tapView(field);
    ASSERT_TRUE(field.isEditing());
    for (const QChar c : text) {
        // The editor is fetched for every character, because handling one may end editing and take
        // the editor away.
        ASSERT_NE(field.editor(), nullptr) << "editing ended before " << c.toLatin1();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field.editor(), &press);
    }
    QCoreApplication::processEvents();
}

// Follows the chain of presented controllers to its end; the result is null when the last one is
// not an alert.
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
            // Buttons and actions share their index. The first action with the title is used, and
            // the advance lets the alert close.
            tapView(*a->buttonForAction(i));
            advance(500);
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

QImage BindingTest::userShot(const QString& name) {
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/user";
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    window->view()->layoutIfNeeded();
    const QImage image = window->renderImage(2);
    // A picture that could not be written fails the test, but the image is still returned for the
    // pixel checks.
    EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
    return image;
}

} // namespace usertest
