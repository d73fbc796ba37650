// The fixture of the play screen's tests: the player fixture (scripted players, virtual clock,
// phone window) with the local backend as the API host, a clean local database, and the screen
// pushed on a navigation stack over a root screen.
#pragma once

#include "PlayerFixture.h"

#include "BackendServer.h"
#include "app/OrientationControl.h"
#include "app/ScreenFactory.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "net/NetConfig.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "store/QRXDao.h"
#include "util/UIView.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <string>

namespace playertest {

class PlayScreenTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The entries make this screen, as the program registers it.
        ScreenFactory::registerPlayScreen(
            [] { return std::make_shared<MediaPlaySubViewController>(); });
        OrientationControl::install();
        backend = std::make_unique<backend::BackendServer>();
        ASSERT_GT(backend->start(0), 0);
        // Without in-player advertising unless a test asks for it (restoreData).
        backend->replaceData("/App/Index/getPlayAdInfo", QJsonObject{});
        NetConfig::setFallbackHostOverride(backend->baseUrl());
        kit::Settings::standard().setValue("hostUrls", QJsonArray{backend->baseUrl()});
        store::QRXDao& dao = store::QRXDao::dao();
        dao.dbInit();
        dao.createPlayMediaTable();
        dao.createCacheMediaTable();
        dao.createCacheMediaPlayTable();
        dao.inDatabase([](kit::db::Database& db) {
            db.exec("delete from playmedias");
            db.exec("delete from cachemedias");
            db.exec("delete from cacheplaymedias");
        });
    }
    void TearDown() override {
        if (screen)
            screen->goBack();
        advance(1000);
        screen.reset();
        nav.reset();
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        PlayerTest::TearDown();
        ScreenFactory::registerPlayScreen({});
        backend->stop();
        NetConfig::setFallbackHostOverride(QString());
    }

    // A new screen on a navigation stack over the root screen; `setUp` sets its entry fields
    // (a title id by default) before it is pushed.
    MediaPlaySubViewController&
    open(const QString& id, const std::function<void(MediaPlaySubViewController&)>& setUp = {}) {
        screen = std::make_shared<MediaPlaySubViewController>();
        nav = std::make_shared<kit::ui::NavigationController>(root);
        kit::ui::ViewController::setRootViewController(*window, nav);
        if (setUp)
            setUp(*screen);
        else
            screen->setMediaId(id);
        nav->pushViewController(screen, false);
        advance(0);
        return *screen;
    }
    // Opens `id` and waits until its episode has started and its comments have arrived.
    MediaPlaySubViewController& openLoaded(const QString& id) {
        // Players of a screen opened earlier in the same test do not count.
        const std::size_t earlier = players.size();
        return finishLoading(open(id), earlier);
    }
    // Waits until the screen opened when `earlier` players had been made has started its
    // episode and its comments have arrived.
    MediaPlaySubViewController& finishLoading(MediaPlaySubViewController& s, std::size_t earlier) {
        EXPECT_TRUE(waitForPlayers(earlier + 1));
        EXPECT_TRUE(waitFor([&] { return s.mediaCroView() && s.mediaCroView()->superview(); }));
        EXPECT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        advance(0);
        if (!players.empty()) {
            last().setDuration(600);
            last().becomeReady();
            advance(0);
        }
        return s;
    }

    // A turn key (Ctrl+arrow) as the window gets it from the keyboard; the window's key hook
    // must be OrientationControl::handleTurnKey.
    void press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(window.get(), &event);
        advance(0);
    }
    // A click of the left mouse button at `at` (window coordinates), as the window gets it.
    void click(const QPointF& at) {
        window->view()->layoutIfNeeded();
        QMouseEvent down(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, at, at, Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &up);
        advance(0);
    }
    // Clicks the middle of `view`, which must be on screen.
    void click(kit::ui::View& view) {
        window->view()->layoutIfNeeded();
        ASSERT_TRUE(UIView::isDisplayedInScreen(view)) << "not on screen";
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        kit::ui::View* hit = window->view()->hitTest(at);
        ASSERT_EQ(hit, &view) << "covered by " << (hit ? typeid(*hit).name() : "nothing")
                              << " framed " << (hit ? hit->frame().width() : 0) << "x"
                              << (hit ? hit->frame().height() : 0);
        click(at);
    }
    // The window is landscape exactly while the screen (and its player) fill it in full screen.
    void expectAgreement(MediaPlaySubViewController& s) {
        const QSizeF shown(window->screenSize());
        EXPECT_EQ(window->isLandscape(), s.fullScreen()) << "window and screen disagree";
        EXPECT_EQ(s.playView()->fullScreen(), s.fullScreen()) << "player and screen disagree";
        if (s.fullScreen()) {
            EXPECT_EQ(s.playerView()->frame(), QRectF(QPointF(0, 0), shown));
            EXPECT_TRUE(s.contentView()->isHidden());
        } else {
            EXPECT_EQ(s.playerView()->frame().width(), shown.width());
            EXPECT_LT(s.playerView()->frame().height(), shown.height() / 2);
            EXPECT_FALSE(s.contentView()->isHidden());
        }
    }

    // The API paths requested so far, in order.
    QStringList paths() const {
        QStringList out;
        for (const auto& r : backend->requestLog())
            out << QString::fromStdString(r.path);
        return out;
    }
    int count(const QString& path) const { return int(paths().count(path)); }

    // The alert on screen (presented by the root-most screen), or nullptr.
    kit::ui::AlertController* alert() const {
        kit::ui::ViewController* top = nav.get();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return dynamic_cast<kit::ui::AlertController*>(top);
    }
    // Taps the alert's button titled `title` and lets it close.
    void answer(const QString& title) {
        kit::ui::AlertController* a = alert();
        ASSERT_NE(a, nullptr);
        a->loadViewIfNeeded();
        for (int i = 0; i < int(a->actions().size()); ++i)
            if (a->actions()[std::size_t(i)]->title() == title)
                a->buttonForAction(i)->sendActions(kit::ui::ControlEvent::TouchUpInside);
        advance(1000);
    }

    std::unique_ptr<backend::BackendServer> backend;
    std::shared_ptr<kit::ui::NavigationController> nav;
    std::shared_ptr<MediaPlaySubViewController> screen;
};

} // namespace playertest
