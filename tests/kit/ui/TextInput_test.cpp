// Tests of text input and the small controls: Chinese typed into a text field through an
// input-method event, the field's events and delegate veto, the keyboard notices and first
// responder, the text view's placeholder and its caret after a trim or a refused key, and the
// switch, slider and page control.
#include "UiTestHelpers.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

struct InputFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    ViewPtr root = std::make_shared<View>();
    void SetUp() override {
        window.makeKey();
        window.setRootView(root);
    }
    void TearDown() override { Keyboard::endEditing(); }
};

void typeThroughInputMethod(QWidget* editor, const QString& preedit, const QString& commit) {
    QInputMethodEvent composing(preedit, {});
    QCoreApplication::sendEvent(editor, &composing);
    QInputMethodEvent done;
    done.setCommitString(commit);
    QCoreApplication::sendEvent(editor, &done);
}

TEST_F(InputFixture, ChineseTypedThroughTheInputMethodReachesTheField) {
    auto field = std::make_shared<TextField>(QRectF(20, 100, 335, 40));
    field->setPlaceholder("请输入手机号");
    root->addSubview(field);
    std::vector<QString> changes;
    int began = 0, ended = 0;
    field->addTarget(ControlEvent::EditingChanged,
                     [&](Control& c) { changes.push_back(static_cast<TextField&>(c).text()); });
    field->addTarget(ControlEvent::EditingDidBegin, [&](Control&) { ++began; });
    field->addTarget(ControlEvent::EditingDidEnd, [&](Control&) { ++ended; });
    int keyboardShown = 0;
    kit::NotificationCenter::defaultCenter().addObserver(this, Keyboard::kWillShow,
                                                         [&] { ++keyboardShown; });

    window.tap(QPointF(100, 120));
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(field->editor());
    EXPECT_EQ(began, 1);
    EXPECT_EQ(keyboardShown, 1);
    EXPECT_EQ(Keyboard::frame(),
              QRectF(0, 667 - Keyboard::kDefaultHeight, 375, Keyboard::kDefaultHeight));
    // The editor lies over the field's text area in the window.
    EXPECT_EQ(QRectF(field->editor()->geometry()),
              field->convertRectTo(field->textRect(), nullptr));

    typeThroughInputMethod(field->editor(), "zhong", "中文");
    EXPECT_EQ(field->text(), "中文");
    EXPECT_EQ(changes, (std::vector<QString>{"中文"}));
    typeThroughInputMethod(field->editor(), "ce", "测试");
    EXPECT_EQ(field->text(), "中文测试");

    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(Keyboard::isVisible());
    uitest::drainMain(); // the editor is deleted later
    EXPECT_EQ(field->editor(), nullptr);
    EXPECT_EQ(field->text(), "中文测试");
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(InputFixture, FrameChangeNoticeComesBeforeShowAndHideWithTheEndFrame) {
    auto field = std::make_shared<TextField>(QRectF(20, 100, 335, 40));
    root->addSubview(field);
    auto& center = kit::NotificationCenter::defaultCenter();
    std::vector<QString> notices;
    std::vector<Keyboard::FrameChange> changes;
    center.addObserver(this, Keyboard::kWillChangeFrame, [&] {
        notices.push_back("change");
        changes.push_back(Keyboard::frameChange());
    });
    center.addObserver(this, Keyboard::kWillShow, [&] { notices.push_back("show"); });
    center.addObserver(this, Keyboard::kWillHide, [&] { notices.push_back("hide"); });

    window.tap(QPointF(100, 120));
    Keyboard::show(); // the same frame again: no notice
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(notices, (std::vector<QString>{"change", "show", "change", "hide"}));
    ASSERT_EQ(changes.size(), 2u);
    const double h = Keyboard::kDefaultHeight;
    EXPECT_EQ(changes[0].endFrame, QRectF(0, 667 - h, 375, h));
    EXPECT_EQ(changes[1].endFrame, QRectF(0, 667, 375, h)) << "leaving: its top on the bottom edge";
    for (const auto& c : changes) {
        EXPECT_EQ(c.duration, Keyboard::kAnimationDuration);
        EXPECT_EQ(c.curve, AnimationCurve::EaseInOut);
    }
    center.removeObserver(this);
}

TEST_F(InputFixture, DelegateVetoesChangesAndReturnEndsEditing) {
    struct Digits : TextFieldDelegate {
        int returns = 0;
        bool shouldChangeCharactersInRange(TextField&, int, int, const QString& r) override {
            for (QChar c : r)
                if (!c.isDigit())
                    return false;
            return true;
        }
        bool textFieldShouldReturn(TextField&) override {
            ++returns;
            return true;
        }
    } digits;
    auto field = std::make_shared<TextField>(QRectF(20, 100, 335, 40));
    field->setDelegate(&digits);
    field->setReturnKeyType(ReturnKeyType::Done);
    int exits = 0;
    field->addTarget(ControlEvent::EditingDidEndOnExit, [&](Control&) { ++exits; });
    root->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    typeThroughInputMethod(field->editor(), "", "138");
    typeThroughInputMethod(field->editor(), "", "号");
    EXPECT_EQ(field->text(), "138");
    EXPECT_EQ(field->editor()->text(), "138");

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field->editor(), &enter);
    EXPECT_EQ(digits.returns, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isEditing());
    field->setDelegate(nullptr);
}

TEST_F(InputFixture, OneFirstResponderAtATimeAndTextViewPlaceholder) {
    auto field = std::make_shared<TextField>(QRectF(20, 100, 335, 40));
    auto notes = std::make_shared<TextView>(QRectF(20, 200, 335, 120));
    notes->setPlaceholder("请输入您的反馈");
    root->addSubview(field);
    root->addSubview(notes);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(notes->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(Keyboard::firstResponder(), notes.get());
    EXPECT_TRUE(Keyboard::isVisible());
    typeThroughInputMethod(notes->editor(), "", "很好用");
    EXPECT_EQ(notes->text(), "很好用");
    Keyboard::endEditing();
    EXPECT_FALSE(notes->isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
}

// Trims the text to `limit` after each change, or refuses digits before they go in.
struct TrimOrRefuse : TextViewDelegate {
    int limit = 0;
    bool refuseDigits = false;
    bool shouldChangeTextInRange(TextView&, int, int, const QString& replacement) override {
        return !(refuseDigits && !replacement.isEmpty() && replacement.front().isDigit());
    }
    void textViewDidChange(TextView& view) override {
        if (view.text().size() > limit)
            view.setText(view.text().left(limit));
    }
};

TEST_F(InputFixture, TextViewKeepsTypingInOrderAfterATrimOrARefusedKey) {
    struct Case {
        const char* name;
        int limit;
        bool refuseDigits;
        QString typed;
        QString kept;
    };
    const Case cases[] = {
        {"text cut back while typing", 3, false, "abcXY", "abc"},
        {"a refused key", 100, true, "ab1c", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto notes = std::make_shared<TextView>(QRectF(20, 200, 335, 120));
        root->addSubview(notes);
        TrimOrRefuse delegate;
        delegate.limit = c.limit;
        delegate.refuseDigits = c.refuseDigits;
        notes->setDelegate(&delegate);
        window.tap(QPointF(100, 250));
        ASSERT_TRUE(notes->isFirstResponder());
        for (QChar ch : c.typed) {
            QKeyEvent key(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(notes->editor(), &key);
        }
        EXPECT_EQ(notes->text(), c.kept);
        EXPECT_EQ(notes->editor()->textCursor().position(), c.kept.size());
        Keyboard::endEditing();
        notes->setDelegate(nullptr);
        notes->removeFromSuperview();
    }
}

TEST_F(InputFixture, SwitchSliderAndPageControl) {
    auto toggle = std::make_shared<Switch>(QPointF(20, 20));
    auto slider = std::make_shared<Slider>(QRectF(20, 80, 228, 31));
    auto pages = std::make_shared<PageControl>(QRectF(100, 150, 175, 37));
    root->addSubview(toggle);
    root->addSubview(slider);
    root->addSubview(pages);

    int flips = 0;
    toggle->addTarget(ControlEvent::ValueChanged, [&](Control&) { ++flips; });
    window.tap(QPointF(40, 35));
    EXPECT_TRUE(toggle->isOn());
    toggle->setOn(false);
    EXPECT_EQ(flips, 1);

    std::vector<double> values;
    slider->addTarget(ControlEvent::ValueChanged,
                      [&](Control& c) { values.push_back(static_cast<Slider&>(c).value()); });
    // The thumb starts at the left: drag it to the middle of the track.
    uitest::drag(window, vclock.clock, QPointF(20 + 14, 95), QPointF(20 + 114, 95), 4);
    EXPECT_EQ(values.size(), 4u);
    EXPECT_NEAR(slider->value(), 0.5, 0.001);
    values.clear();
    slider->setContinuous(false);
    uitest::drag(window, vclock.clock, QPointF(20 + 114, 95), QPointF(20 + 214, 95), 4);
    EXPECT_EQ(values, (std::vector<double>{1.0}));
    window.tap(QPointF(30, 95)); // off the thumb: nothing
    EXPECT_EQ(slider->value(), 1.0);

    pages->setNumberOfPages(5);
    pages->setCurrentPage(2);
    int pageChanges = 0;
    pages->addTarget(ControlEvent::ValueChanged, [&](Control&) { ++pageChanges; });
    window.tap(QPointF(260, 168));
    EXPECT_EQ(pages->currentPage(), 3);
    window.tap(QPointF(110, 168));
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(pageChanges, 2);
    pages->setHidesForSinglePage(true);
    pages->setNumberOfPages(1);
    EXPECT_TRUE(pages->isHidden());
}

struct ClearVeto : TextFieldDelegate {
    bool allow = true;
    int asked = 0;
    bool textFieldShouldClear(TextField&) override {
        ++asked;
        return allow;
    }
};

TEST_F(InputFixture, TheClearButtonShowsByItsModeAndTheDelegateMayRefuseTheClear) {
    auto field = std::make_shared<TextField>(QRectF(20, 100, 335, 40));
    root->addSubview(field);
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setText("长河");
    field->layoutIfNeeded();
    EXPECT_TRUE(field->clearButton().isHidden()); // not editing
    ASSERT_TRUE(field->becomeFirstResponder());
    field->layoutIfNeeded();
    ASSERT_FALSE(field->clearButton().isHidden());
    // The editor leaves the button uncovered, so a tap reaches it.
    EXPECT_LE(field->textRect().right(), field->clearButton().frame().left());

    ClearVeto veto;
    veto.allow = false;
    field->setDelegate(&veto);
    std::vector<QString> changes;
    field->addTarget(ControlEvent::EditingChanged,
                     [&](Control& c) { changes.push_back(static_cast<TextField&>(c).text()); });
    const QPointF button =
        field->clearButton().convertRectTo(field->clearButton().bounds(), nullptr).center();
    window.tap(button);
    EXPECT_EQ(veto.asked, 1);
    EXPECT_EQ(field->text(), "长河");
    EXPECT_TRUE(changes.empty());

    veto.allow = true;
    window.tap(button);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->editor()->text(), "");
    EXPECT_EQ(changes, (std::vector<QString>{""}));
    field->layoutIfNeeded();
    EXPECT_TRUE(field->clearButton().isHidden()); // an empty field shows none

    // Always: shown without editing too; Never: never.
    Keyboard::endEditing();
    field->setText("x");
    field->setClearButtonMode(TextFieldViewMode::Always);
    field->layoutIfNeeded();
    EXPECT_FALSE(field->clearButton().isHidden());
    field->setClearButtonMode(TextFieldViewMode::Never);
    field->layoutIfNeeded();
    EXPECT_TRUE(field->clearButton().isHidden());
    field->setDelegate(nullptr);
}

} // namespace

namespace {
TEST_F(InputFixture, SetTextWhileEditingReachesTheEditor) {
    auto field = std::make_shared<TextField>(QRectF(20, 100, 335, 40));
    root->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    QInputMethodEvent commit;
    commit.setCommitString("长");
    QCoreApplication::sendEvent(field->editor(), &commit);
    field->setText("锦绣");
    EXPECT_EQ(field->editor()->text(), "锦绣");
}
} // namespace
