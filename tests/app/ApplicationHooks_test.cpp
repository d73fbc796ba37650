// The launch's own set-up installs every hook the layers below ask for, and each one reaches
// what the program runs: the models' screen width, the download manager's delete-everything
// and the progress indicator of a cache clear.
#include "ControllerFixture.h"

#include "app/ApplicationHooks.h"
#include "app/ModelStoreHooks.h"
#include "download/DownloadEnvironment.h"
#include "download/LimitCacheCustomAlertView.h"
#include "kit/core/NestedWait.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "model/ScreenWidth.h"
#include "store/LocalDBManager.h"
#include "store/QRXDao.h"

#include <atomic>

namespace {

using apptest::ControllerTest;

// The hooks, the progress indicator and the default screen size are process-wide, so the fixture
// puts them back after each test, before the base fixture takes down its own part.
class ApplicationHooksTest : public ControllerTest {
protected:
    void TearDown() override {
        // Empty hooks count as not installed. The first test begins by checking exactly that, so
        // it would fail after any test that left them in place.
        model::setMainScreenWidthProvider({});
        store::LocalDBManager::manager().setCacheDeleter({});
        store::LocalDBManager::manager().setProgressDismisser({});
        kit::ui::ProgressHud::dismiss();
        kit::ui::Screen::setDefaultSize(QSize(375, 812));
        ControllerTest::TearDown();
    }
};

TEST_F(ApplicationHooksTest, TheLaunchSetUpInstallsEveryHookAndEachReachesTheProgram) {
    EXPECT_FALSE(modelStoreHooksInstalled()) << "nothing installs them but the launch";
    // A width other than the usual 375, so that the 414 read below can only have come through the
    // hook.
    kit::ui::Screen::setDefaultSize(QSize(414, 896)); // --screen 414x896
    installApplicationHooks();
    ASSERT_TRUE(modelStoreHooksInstalled());

    EXPECT_DOUBLE_EQ(model::mainScreenWidth(), 414.0) << "row heights follow the screen";

    // A local copy's position, which clearing the caches forgets.
    auto& dao = store::QRXDao::dao();
    // The order matters: the database is opened and the table created before a row can be stored.
    ASSERT_TRUE(dao.dbInit());
    dao.createCacheMediaPlayTable();
    store::CacheMediaRow copy;
    copy.localPlayUrl = QStringLiteral("http://127.0.0.1/KKVMMedias/a/index.m3u8");
    copy.curTime = 30;
    copy.totalTime = 60;
    dao.insertCacheMediaWithPlayCacheModel(copy);
    dao.updateCacaheMediaWithPlayCacheModel(copy);
    // Starts at a value no stored position has, so a callback that never ran cannot pass for a
    // result. The check follows the call directly, so the callback has to run before the call
    // returns.
    qint64 position = -1;
    dao.selectCacheMediaProgressInTableWithUrl(copy.localPlayUrl, [&](qint64 p) { position = p; });
    ASSERT_EQ(position, 30);

    kit::ui::Window window;
    window.makeKeyAndVisible();
    kit::ui::ProgressHud::show();
    // The indicator must be seen up first; otherwise the later wait for it to vanish would succeed
    // at once and prove nothing.
    ASSERT_TRUE(kit::waitUntil([] { return kit::ui::ProgressHud::isVisible(); }, 20'000));
    // Atomic, so that the completion may set it from another thread while this one polls.
    std::atomic<bool> cleared = false;
    store::LocalDBManager::manager().removeCacheFileSuccess([&](QString) { cleared = true; });
    ASSERT_TRUE(kit::waitUntil([&] { return cleared.load(); }, 10000));
    EXPECT_TRUE(kit::waitUntil([] { return !kit::ui::ProgressHud::isVisible(); }, 20'000))
        << "the indicator is dismissed";
    // The row is read again on each round, because the deletion may end after the completion was
    // called. The position was 30 before, so 0 means that it was forgotten.
    EXPECT_TRUE(kit::waitUntil(
        [&] {
            dao.selectCacheMediaProgressInTableWithUrl(copy.localPlayUrl,
                                                       [&](qint64 p) { position = p; });
            return position == 0;
        },
        5000))
        << "the download manager deleted everything";
}

// The daily-pause notice the download engine asks for comes up centred, 3 points below the
// middle, on the size the program runs at.
TEST_F(ApplicationHooksTest, ThePauseNoticeComesUpWhereTheProgramPlacesIt) {
    // For 375x812 the card's left edge is (375 - 270) / 2 = 52.5 and its top (812 - 165) / 2 + 3 =
    // 326.5; for 414x896 they are 72 and 365.5 + 3 = 368.5.
    const struct {
        QSize screen;
        QRectF card;
    } cases[] = {{QSize(375, 812), QRectF(52.5, 326.5, 270, 165)},
                 {QSize(375, 667), QRectF(52.5, 254, 270, 165)},
                 {QSize(414, 896), QRectF(72, 368.5, 270, 165)}};
    installApplicationHooks();
    for (const auto& c : cases) {
        // Set before the window and the notice are made, and kept equal to the window's size, so
        // the placement can be checked against one size.
        kit::ui::Screen::setDefaultSize(c.screen);
        kit::ui::Window window(c.screen);
        window.makeKeyAndVisible();
        DownloadEnvironment::current().showLimitCacheNotice(QStringLiteral("暂停"));
        ASSERT_FALSE(window.view()->subviews().empty());
        // The notice is not a direct child of the window's view: it is the only subview of a
        // backdrop that was added last.
        const auto backdrop = window.view()->subviews().back();
        ASSERT_EQ(backdrop->subviews().size(), 1u);
        auto notice = std::dynamic_pointer_cast<LimitCacheCustomAlertView>(backdrop->subviews()[0]);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->frame(), c.card) << c.screen.height();
        EXPECT_EQ(notice->text(), QStringLiteral("暂停"));
        notice->sureBtnClick();
    }
}

} // namespace
