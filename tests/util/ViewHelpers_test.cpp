// View and text helpers: slide-down removal, the on-screen test, border and corner setters,
// button callbacks, the tab-bar badge dot and the URL test.
#include "support/VirtualClock.h"
#include "util/NSString.h"
#include "util/QZTextView.h"
#include "util/TextFiledLeftView.h"
#include "util/UIButton.h"
#include "util/UITabBar.h"
#include "util/UIView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "kit/ui/Window.h"

namespace {

using kit::ui::View;

TEST(UIView, RemoveSelfSlidesDownThenRemoves) {
    testsupport::ScopedVirtualClock vc;
    kit::ui::Screen::setDefaultSize(QSize(375, 812));
    auto root = View::make(QRectF(0, 0, 375, 812));
    auto popup = View::make(QRectF(0, 406, 375, 406));
    popup->setBackgroundColor(Qt::black);
    root->addSubview(popup);
    UIView::removeSelf(*popup);
    EXPECT_FALSE(popup->backgroundColor().isValid());
    EXPECT_EQ(popup->frame(), QRectF(0, 812, 375, 812)); // the model value is final at once
    EXPECT_EQ(popup->superview(), root.get());           // still there while it slides
    vc.clock.advance(400);
    QCoreApplication::processEvents(); // the completion runs on the main queue
    EXPECT_EQ(popup->superview(), nullptr);
}

TEST(UIView, DisplayedInScreen) {
    kit::ui::Screen::setDefaultSize(QSize(375, 812));
    auto root = View::make(QRectF(0, 0, 375, 812));
    auto list = View::make(QRectF(0, 0, 375, 812));
    root->addSubview(list);
    auto visible = View::make(QRectF(10, 10, 100, 50));
    auto below = View::make(QRectF(0, 900, 375, 50));
    auto empty = View::make(QRectF(10, 10, 0, 50));
    for (auto& v : {visible, below, empty})
        list->addSubview(v);
    EXPECT_TRUE(UIView::isDisplayedInScreen(*visible));
    EXPECT_FALSE(UIView::isDisplayedInScreen(*empty));
    EXPECT_FALSE(UIView::isDisplayedInScreen(*below));
    list->setBoundsOrigin(QPointF(0, 880)); // scrolled: now it shows, the first one does not
    EXPECT_TRUE(UIView::isDisplayedInScreen(*below));
    EXPECT_FALSE(UIView::isDisplayedInScreen(*visible));
    below->setHidden(true);
    EXPECT_FALSE(UIView::isDisplayedInScreen(*below));
    EXPECT_FALSE(UIView::isDisplayedInScreen(*View::make(QRectF(0, 0, 10, 10)))); // no superview
}

TEST(UIView, BorderAndCornerSetters) {
    auto v = View::make(QRectF(0, 0, 50, 50));
    UIView::setBorderWidth(*v, 2);
    UIView::setBorderWidth(*v, -1);
    EXPECT_EQ(v->borderWidth(), 2);
    UIView::setBorderColor(*v, Qt::red);
    EXPECT_EQ(v->borderColor(), QColor(Qt::red));
    UIView::setCornerRadius(*v, 6);
    EXPECT_EQ(v->cornerRadius(), 6);
    EXPECT_TRUE(v->clipsToBounds());
    UIView::setCornerRadius(*v, 0);
    EXPECT_FALSE(v->clipsToBounds());
}

TEST(UIButton, OneCallbackPerButtonRunByTouchUpInside) {
    auto button = View::make<kit::ui::Button>(QRectF(0, 0, 80, 40));
    std::vector<std::string> calls;
    UIButton::action(*button); // nothing stored: nothing happens
    UIButton::addAction(*button, [&](kit::ui::Control& sender) {
        EXPECT_EQ(&sender, button.get());
        calls.push_back("first");
    });
    UIButton::addAction(*button, [&](kit::ui::Control&) { calls.push_back("second"); });
    button->sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(calls, std::vector<std::string>{"second"}); // replaced, and run once
    UIButton::addAction(
        *button, [&](kit::ui::Control&) { calls.push_back("value"); },
        kit::ui::ControlEvent::ValueChanged);
    button->sendActions(kit::ui::ControlEvent::ValueChanged);
    UIButton::action(*button);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "value", "value"}));
    auto other = View::make<kit::ui::Button>(QRectF(0, 0, 80, 40));
    other->sendActions(kit::ui::ControlEvent::TouchUpInside); // no callback of the first
    EXPECT_EQ(calls.size(), 3u);
}

TEST(UITabBar, BadgeDot) {
    auto tabBar = View::make(QRectF(0, 763, 375, 49));
    UITabBar::showBadgeOnItemIndex(*tabBar, 1);
    UITabBar::showBadgeOnItemIndex(*tabBar, 1); // replaces, never doubles
    ASSERT_EQ(tabBar->subviews().size(), 1u);
    const auto& dot = tabBar->subviews()[0];
    EXPECT_EQ(dot->frame(), QRectF(150, 5, 10, 10));
    EXPECT_EQ(dot->tag(), 889);
    EXPECT_EQ(dot->cornerRadius(), 5);
    EXPECT_EQ(dot->backgroundColor(), QColor(Qt::red));
    UITabBar::showBadgeOnItemIndex(*tabBar, 3);
    EXPECT_EQ(tabBar->subviews()[1]->frame().topLeft(), QPointF(338, 5)); // 375 * 3.6 / 4 = 337.5
    UITabBar::hideBadgeOnItemIndex(*tabBar, 1);
    ASSERT_EQ(tabBar->subviews().size(), 1u);
    EXPECT_EQ(tabBar->subviews()[0]->tag(), 891);
}

TEST(NSString, IsUrl) {
    EXPECT_EQ(NSString::urlPattern().size(), 82);
    struct Case {
        const char* name;
        std::optional<QString> text;
        bool url;
    } cases[] = {
        {"no text", std::nullopt, false},
        {"www. with host and path", QString("www.example.com/a/b.html"), true},
        {"bare host", QString("example.com"), false},
        {"bare host with path", QString("example.com/x"), false},
        {"query straight after the host", QString("http://example.com?x=1"), false},
        {"port and path", QString("http://example.com:8080/p?q=1&r=2"), true},
        {"https, no path", QString("https://a-b.example.com"), true},
        {"a space", QString("http://example.com/a b"), false},
        {"other scheme", QString("ftp://example.com/"), false},
        {"www. alone", QString("www."), false},
        {"empty", QString(""), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSString::isUrl(c.text), c.url) << c.name;
}

TEST(TextFiledLeftView, SideViewsInsetAndPalePlaceholder) {
    auto field = View::make<TextFiledLeftView>(QRectF(0, 0, 300, 44));
    field->setLeftView(View::make(QRectF(0, 0, 20, 20)));
    field->setLeftViewMode(kit::ui::TextFieldViewMode::Always);
    field->setRightView(View::make(QRectF(0, 0, 30, 30)));
    field->setRightViewMode(kit::ui::TextFieldViewMode::Always);
    field->layoutIfNeeded();
    EXPECT_EQ(field->leftView()->frame(), QRectF(15, 12, 20, 20));
    EXPECT_EQ(field->rightView()->frame(), QRectF(260, 7, 30, 30));
    EXPECT_EQ(field->textRect().left(), 35); // the text starts after the moved left view
    EXPECT_EQ(field->textRect().right(), 260);
    EXPECT_EQ(field->placeholderColor(), QColor(0xcc, 0xcc, 0xcc));
}

TEST(QZTextView, NoEditMenu) {
    auto view = View::make<QZTextView>(QRectF(0, 0, 300, 36));
    for (const char* action :
         {"paste:", "cut:", "copy:", "select:", "selectAll:", "delete:", "share"})
        EXPECT_FALSE(view->canPerformAction(action)) << action;
    EXPECT_TRUE(view->canPerformAction("undo:"));

    // While editing, the editor offers no context menu and ignores the paste shortcut.
    kit::ui::Window window(QSize(375, 667));
    auto root = View::make(QRectF(0, 0, 375, 667));
    window.setRootView(root);
    root->addSubview(view);
    view->setText("abc");
    ASSERT_TRUE(view->becomeFirstResponder());
    QPlainTextEdit* editor = view->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->contextMenuPolicy(), Qt::NoContextMenu);
    QGuiApplication::clipboard()->setText("XYZ");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendEvent(editor, &paste);
    EXPECT_EQ(editor->toPlainText(), "abc");
    view->resignFirstResponder();

    // The same key pastes into a plain text view (the clipboard works here).
    auto plain = View::make<kit::ui::TextView>(QRectF(0, 100, 300, 36));
    root->addSubview(plain);
    ASSERT_TRUE(plain->becomeFirstResponder());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendEvent(plain->editor(), &again);
    EXPECT_EQ(plain->editor()->toPlainText(), "XYZ");
    plain->resignFirstResponder();
}

} // namespace
