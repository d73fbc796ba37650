// The program's window types on the desktop's physical keyboard: clicking into a field of a form
// announces no on-screen keyboard, so the feedback form keeps its bar and back button in the
// window and the binding form's "获取验证码" stays under the mouse and takes the first click.
#include "AppDelegateFixture.h"

#include "kit/ui/Keyboard.h"
#include "kit/ui/TextField.h"
#include "support/Pixels.h"
#include "user/BindChangeTelDViewController.h"
#include "user/PlayFeedBackViewController.h"
#include "util/TextFiledLeftView.h"
#include "util/UIColor.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

using namespace kit::ui;
using shelltest::AppDelegateTest;

class ProgramKeyboardTest : public AppDelegateTest {
protected:
    void TearDown() override {
        Keyboard::endEditing();
        AppDelegateTest::TearDown();
    }
    // The program launched by a tapped notification that opens `route`, its requests answered.
    template <class Screen> Screen& launchInto(const QJsonObject& route) {
        VazAvaVud::resetForTesting();
        launch({{AppDelegate::kRemoteNotificationKey, route}});
        waitForRequests();
        settle();
        waitForRequests();
        settle();
        auto* screen = dynamic_cast<Screen*>(VazAvaVud::defaultObj().getCurrentVC());
        EXPECT_NE(screen, nullptr) << nameOf(VazAvaVud::defaultObj().getCurrentVC()).toStdString();
        return *screen;
    }
    // A click of the mouse on the program's window at `at` (window coordinates).
    void click(const QPointF& at) {
        Window& w = *delegate->window();
        QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &press);
        clock.clock.advance(60);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &release);
        settle();
    }
    static QRectF inWindow(View& view) { return view.convertRectTo(view.bounds(), nullptr); }
    QImage shot(const QString& name) {
        settle();
        const QImage image = delegate->window()->renderImage(1);
        QString base = qEnvironmentVariable("VELMORA_BINARY_DIR");
        if (base.isEmpty())
            base = QStringLiteral(VELMORA_TEST_BINARY_DIR);
        const QString dir = base + "/screenshots/shell";
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + "/" + name + ".png"));
        return image;
    }
};

TEST_F(ProgramKeyboardTest, TheFeedbackFormStaysInTheWindowWhileTheContactIsEdited) {
    auto& form = launchInto<PlayFeedBackViewController>(
        {{"type", 2}, {"rout", "feedback"}});
    const QRectF back = inWindow(form.leftBtn());
    const QImage before = shot("program_feedback_form");

    click(inWindow(form.telTextField()).center());
    ASSERT_TRUE(form.telTextField().isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(form.view()->frame().top(), 0);
    EXPECT_EQ(inWindow(form.leftBtn()), back);
    EXPECT_TRUE(QRectF(QPointF(0, 0), delegate->window()->screenSize()).contains(back));

    // The picture: the bar with its title and back button is where it was, and so is the
    // form below the field (the submit button, not a blank where the form moved away).
    const QImage after = shot("program_feedback_form_editing");
    const int bar = int(Screen::navigationBarHeight());
    EXPECT_EQ(after.copy(0, 0, after.width(), bar), before.copy(0, 0, before.width(), bar));
    const int lower = int(inWindow(form.telTextField()).bottom()) + 8;
    EXPECT_EQ(after.copy(0, lower, after.width(), after.height() - lower),
              before.copy(0, lower, before.width(), before.height() - lower));
}

TEST_F(ProgramKeyboardTest, TheBindingFormsCodeButtonTakesTheFirstClickAfterTyping) {
    auto& form = launchInto<BindChangeTelDViewController>({{"type", 2}, {"rout", "bindtel"}});
    ASSERT_TRUE(form.getVercodeBtn() && form.telLabel());
    const QRectF button = inWindow(*form.getVercodeBtn());
    const QImage before = shot("program_bind_form");
    // The pictures are at one pixel per point.
    const QRect code = pixels::frameOf(*form.getVercodeBtn(), before, 1);
    EXPECT_GT(pixels::colourIn(before, code, UIColor::hexString("ffad43")), 0)
        << "the code button's orange title is drawn";

    click(inWindow(*form.telLabel()).center());
    ASSERT_TRUE(form.telLabel()->isFirstResponder());
    QLineEdit* editor = form.telLabel()->editor();
    ASSERT_NE(editor, nullptr);
    QKeyEvent digits(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("13812341234"));
    QCoreApplication::sendEvent(editor, &digits);
    settle();
    EXPECT_EQ(form.telLabel()->text(), "13812341234");
    EXPECT_EQ(inWindow(*form.getVercodeBtn()), button);
    const QImage after = shot("program_bind_form_editing");
    EXPECT_EQ(pixels::differIn(before, after, code), 0)
        << "the code button is drawn where it was, as it was";
    const QRect field = pixels::frameOf(*form.telLabel(), after, 1);
    EXPECT_GT(pixels::lightIn(after, field), 100) << "the typed number shows in the picture";

    server->clearLog();
    click(inWindow(*form.getVercodeBtn()).center());
    waitForRequests();
    int sent = 0;
    for (const auto& r : server->requestLog())
        sent += r.path == "/App/User/sendCap";
    EXPECT_EQ(sent, 1);
}

} // namespace
