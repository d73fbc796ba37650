// The daily-pause notice: shown over the key window on a dimmed backdrop, gone on confirm.
#include "download/LimitCacheCustomAlertView.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

TEST(LimitCacheCustomAlertView, ShowsOnABackdropAndConfirmRemovesItThenRunsTheHandler) {
    kit::ui::Window window(QSize(375, 812));
    window.makeKeyAndVisible();
    const QString text = "每日1点到6点暂停视频缓存功能，已加入缓存队列的视频将在6：01自动开始缓存";
    auto notice = std::make_shared<LimitCacheCustomAlertView>(QRectF(52.5, 326.5, 270, 165), text);
    int handled = 0;
    notice->showAlertViewAndCompeleteHandler([&] { ++handled; });
    // The local copy of the pointer keeps the backdrop alive, so its superview can still be read
    // after the confirm has detached it.
    auto backdrop = notice->bgView();
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->superview(), window.view());
    // The tolerance allows for a colour that stores alpha in limited steps and returns a value
    // close to 0.55.
    EXPECT_NEAR(backdrop->backgroundColor().alphaF(), 0.55, 0.01);
    EXPECT_EQ(notice->superview(), backdrop.get());
    EXPECT_EQ(notice->text(), text);
    // The button's handler is called directly, without a simulated tap.
    notice->sureBtnClick();
    EXPECT_EQ(backdrop->superview(), nullptr);
    EXPECT_EQ(handled, 1);
}
