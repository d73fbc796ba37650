// Casting end to end: the thin play screen plays a title from the local backend with libmpv,
// and a real renderer (gmediarender) waits in the test's network namespace. The full-screen cast
// button lists it, a tap connects, and the overlay follows what the renderer reports (its name,
// "投屏播放中", advancing times); pause, resume, the slider and the volume reach it, the next
// episode goes to it, and stop hides the overlay. Then the portrait path through the screen's
// receiver list does the same. A cast left on the renderer lives on with its relay, and playing
// on after a cast ended goes on from where it was.
#include "CastTestNet.h"
#include "ScriptedRenderer.h"
#include "player/RealPlayFixture.h"

#include "BackendServer.h"
#include "app/ApplicationHooks.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "kit/cast/UpnpCastPlayer.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "player/AlertListView.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "player/QZSlider.h"
#include "player/VerLinkOptionView.h"
#include "store/QRXDao.h"
#include "support/HlsFixture.h"
#include "support/Pixels.h"

#include <QFile>
#include <QJsonArray>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace playertest;
using cast_test::ScriptedRenderer;
using cast_test::spinUntil;
using testsupport::HlsFixture;

constexpr int kWait = 20'000;
const QString kRenderer = QStringLiteral("Velmora demo TV");

// Seconds of a "mm:ss" or "hh:mm:ss" label.
int seconds(const QString& text) {
    int total = 0;
    for (const QString& part : text.split(':'))
        total = total * 60 + part.toInt();
    return total;
}

// The casting overlay in a picture: its own grey over the whole player, so no video shows,
// and the renderer's name in light letters.
void expectOverlayDrawn(MediaPlayerView& player, const QImage& shot) {
    const QRect overlay = pixels::frameOf(player.lblinkSubView(), shot);
    EXPECT_GT(pixels::colourIn(shot, overlay, QColor("#333333")),
              overlay.width() * overlay.height() / 2)
        << "the casting overlay covers the video";
    const QRect name = pixels::frameOf(player.linServerTitleLabel(), shot);
    EXPECT_GT(pixels::lightIn(shot, name, 180), name.width() * name.height() / 100)
        << "the renderer's name is drawn";
}

// The highest segment number a path names ("/media/demo03/seg012.ts" is 12); -1 for none.
int segmentOf(const std::string& path) {
    const auto at = path.rfind("/seg");
    return at == std::string::npos || path.size() <= at + 4 ? -1 : std::atoi(path.c_str() + at + 4);
}

// The test's own control point on the renderer, as the television's remote control.
class Remote {
public:
    Remote() { browser.setDelegate(&rec); }
    // Searches until the renderer is listed (again, after it restarted).
    bool find() {
        browser.startSearch();
        return spinUntil([&] { return tv() != nullptr; }, kWait);
    }
    kit::UpnpCastReceiver* tv() const {
        return dynamic_cast<kit::UpnpCastReceiver*>(rec.named(kRenderer).get());
    }
    // Sends a transport action without arguments but the instance ("Play" with its speed).
    QString send(const char* name) {
        GUPnPServiceProxyAction* action =
            QByteArray(name) == "Play"
                ? gupnp_service_proxy_action_new(name, "InstanceID", G_TYPE_UINT, 0u, "Speed",
                                                 G_TYPE_STRING, "1", nullptr)
                : gupnp_service_proxy_action_new(name, "InstanceID", G_TYPE_UINT, 0u, nullptr);
        return call(action, {});
    }
    // The renderer's transport state ("PLAYING", "PAUSED_PLAYBACK", ...); empty when it does not
    // answer.
    QString state() {
        QString state;
        call(gupnp_service_proxy_action_new("GetTransportInfo", "InstanceID", G_TYPE_UINT, 0u,
                                            nullptr),
             [&](GUPnPServiceProxyAction* a) {
                 char* text = nullptr;
                 if (gupnp_service_proxy_action_get_result(a, nullptr, "CurrentTransportState",
                                                           G_TYPE_STRING, &text, nullptr))
                     state = QString::fromUtf8(text);
                 g_free(text);
             });
        return state;
    }
    // The renderer's position in seconds; -1 when it does not answer.
    int position() {
        int at = -1;
        call(gupnp_service_proxy_action_new("GetPositionInfo", "InstanceID", G_TYPE_UINT, 0u,
                                            nullptr),
             [&](GUPnPServiceProxyAction* a) {
                 char* rel = nullptr;
                 if (gupnp_service_proxy_action_get_result(a, nullptr, "RelTime", G_TYPE_STRING,
                                                           &rel, nullptr))
                     at = int(kit::upnp::parseDuration(QString::fromUtf8(rel)));
                 g_free(rel);
             });
        return at;
    }

private:
    QString call(GUPnPServiceProxyAction* action,
                 const std::function<void(GUPnPServiceProxyAction*)>& read) {
        kit::UpnpCastReceiver* r = tv();
        if (!r) {
            gupnp_service_proxy_action_unref(action);
            return QStringLiteral("not found");
        }
        bool done = false;
        QString error;
        kit::upnp::callAction(r->transport.get(), action, nullptr,
                              [&](const kit::upnp::ActionResult& result) {
                                  error = result.error;
                                  if (error.isEmpty() && read)
                                      read(result.action);
                                  done = true;
                              });
        if (!spinUntil([&] { return done; }, kWait))
            return QStringLiteral("no answer");
        return error;
    }
    cast_test::Recorder rec;
    kit::UpnpCastBrowser browser;
};

class PlayerCastEndToEnd : public RealPlayScreenTest {
protected:
    void SetUp() override { start(QStringLiteral("1011")); }

    // The play screen of `title` playing, as the window's root or, `stacked`, pushed over a root
    // screen (so that its back buttons leave it); the real sender with `relay`'s options.
    // With `scripted`, the renderer is the test's own (ScriptedRenderer.h), not gmediarender.
    void start(const QString& title, bool stacked = false, kit::CastRelay::Options relay = {},
               bool scripted = false) {
        const QString reason = cast_test::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        resetController(QJsonObject{{"localServerPort", 0},
                                    {"cast.interfaces", QJsonArray{cast_test::netInterface()}}});
        LBLinkManager::installSender(std::make_shared<kit::UpnpCastSender>(std::move(relay)));

        // Title 1011: a 20 s first episode, a 6 s second one; 1003: 30 s in 50 MB, more than a
        // renderer fetches ahead.
        media = fs::path(folder.path().toStdString()) / "media";
        copyFolder(HlsFixture::hundredSegments().dir, media / "demo05");
        copyFolder(HlsFixture::plain().dir, media / "demo06");
        copyFolder(HlsFixture::fiftyMegabytes().dir, media / "demo03");
        startPlayBackend(server, media, kWait);

        if (scripted) {
            ScriptedRenderer::Options options;
            options.name = kRenderer;
            scriptedTv = std::make_unique<ScriptedRenderer>(options);
            ASSERT_TRUE(scriptedTv->started());
        } else {
            renderer = std::make_unique<cast_test::Renderer>(kRenderer);
            ASSERT_TRUE(renderer->started()) << renderer->log().toStdString();
        }

        window = makePhoneWindow();
        if (stacked) {
            nav = std::make_shared<kit::ui::NavigationController>(
                std::make_shared<kit::ui::ViewController>());
            kit::ui::ViewController::setRootViewController(*window, nav);
        }
        open(title);
    }
    // A new play screen for `title`, pushed when there is a stack; waits until it plays.
    void open(const QString& title) {
        screen = std::make_shared<MediaPlaySubViewController>();
        screen->setMediaId(title);
        if (nav)
            nav->pushViewController(screen, false);
        else
            kit::ui::ViewController::setRootViewController(*window, screen);
        window->view()->layoutIfNeeded();
        ASSERT_TRUE(spinUntil([&] { return playing(); }, kWait));
    }

    void TearDown() override {
        if (!server)
            return;
        LBLinkManager::manager().stop();
        LBLinkManager::installSender(nullptr);
        if (screen && screen->playView())
            screen->goBack();
        if (window)
            kit::ui::ViewController::setRootViewController(*window, nullptr);
        screen.reset();
        nav.reset();
        window.reset();
        renderer.reset();
        scriptedTv.reset();
        stopPlayBackend(*server, 5000);
        kit::Settings::standard().remove("cast.interfaces");
        VazAvaVud::resetForTesting();
    }

    MediaPlayerView& player() { return *screen->playView(); }
    // Taps the row of the renderer once the list shows it.
    bool tapRenderer(kit::ui::TableView& table, const std::vector<kit::CastReceiverPtr>& found) {
        int row = -1;
        if (!spinUntil(
                [&] {
                    for (std::size_t i = 0; i < found.size(); ++i)
                        if (found[i]->displayName() == kRenderer)
                            row = int(i);
                    return row >= 0;
                },
                kWait))
            return false;
        window->view()->layoutIfNeeded();
        const QRectF r = table.rectForRowAtIndexPath({0, row});
        window->tap(table.convertPointTo(r.center(), nullptr));
        return true;
    }
    bool statusIs(const char* text) {
        return spinUntil([&] { return player().linkPlayStatusLabel().text() == text; }, kWait);
    }
    // Waits for the position label to pass `at` seconds.
    bool positionPasses(int at) {
        return spinUntil([&] { return seconds(player().curPlayTimeLabel().text()) > at; }, kWait);
    }
    unsigned rendererVolume() {
        auto* r =
            dynamic_cast<kit::UpnpCastReceiver*>(LBLinkManager::manager().lelinkService().get());
        if (!r)
            return 0;
        unsigned volume = 0;
        bool done = false;
        kit::upnp::callAction(
            r->rendering.get(),
            gupnp_service_proxy_action_new("GetVolume", "InstanceID", G_TYPE_UINT, 0u, "Channel",
                                           G_TYPE_STRING, "Master", nullptr),
            nullptr, [&](const kit::upnp::ActionResult& result) {
                if (result.error.isEmpty())
                    gupnp_service_proxy_action_get_result(result.action, nullptr, "CurrentVolume",
                                                          G_TYPE_UINT, &volume, nullptr);
                done = true;
            });
        spinUntil([&] { return done; }, 5000);
        return volume;
    }
    // A tap on the middle of `view`, as the mouse gives it.
    void tap(kit::ui::View& view) {
        window->view()->layoutIfNeeded();
        window->tap(view.convertPointTo(view.bounds().center(), nullptr));
    }
    // Opens the portrait receiver list and connects to the renderer; waits until it plays.
    bool castFromTheList() {
        player().lbLinkBtnClick();
        AlertListView& list = screen->linkView();
        return tapRenderer(list.tableView(), list.linkServices()) && statusIs("投屏播放中");
    }
    static const kit::CastRelay& relay() {
        return dynamic_cast<kit::UpnpCastPlayer&>(*LBLinkManager::manager().lbPlayer()).relay();
    }

    std::unique_ptr<cast_test::Renderer> renderer;
    std::unique_ptr<ScriptedRenderer> scriptedTv;
    std::shared_ptr<kit::ui::NavigationController> nav;
};

// 1003 on a stack, with a relay that closes 3 s after it is let go.
class CastLeftOnTheRenderer : public PlayerCastEndToEnd {
protected:
    static constexpr std::int64_t kIdleMs = 3000;
    void SetUp() override {
        kit::CastRelay::Options relay;
        relay.idleCloseMs = kIdleMs;
        start(QStringLiteral("1003"), true, relay);
    }
    // Waits until the backend has been asked for no media for `ms` (a paused renderer asks
    // nothing, and the left screen's player is gone).
    bool mediaQuietFor(std::int64_t ms) {
        const auto mediaRequests = [&] {
            const auto log = server->requestLog();
            return std::count_if(log.begin(), log.end(), [](const auto& r) {
                return r.path.find("/media/") != std::string::npos;
            });
        };
        auto requests = mediaRequests();
        auto quietSince = std::chrono::steady_clock::now();
        return spinUntil(
            [&] {
                if (const auto now = mediaRequests(); now != requests) {
                    requests = now;
                    quietSince = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - quietSince >
                       std::chrono::milliseconds(ms);
            },
            60'000);
    }
    // The lowest segment asked for among the backend's requests from the `from`th on; -1 for none.
    int firstSegmentFrom(std::size_t from) const {
        const auto log = server->requestLog();
        int first = -1;
        for (std::size_t i = from; i < log.size(); ++i)
            if (const int n = segmentOf(log[i].path); n >= 0 && (first < 0 || n < first))
                first = n;
        return first;
    }
};

TEST_F(PlayerCastEndToEnd, FullScreenCastsControlsTheRendererAndStops) {
    window->setLandscape(true);
    player().fullBtnClick(&player().fullBtn());
    ASSERT_TRUE(spinUntil([&] { return player().fullScreen(); }, kWait));
    player().verLinkBtnClicknew();
    VerLinkOptionView& panel = player().verLinkView();
    ASSERT_TRUE(tapRenderer(panel.tableView(), panel.linkServices()));

    ASSERT_TRUE(statusIs("投屏播放中")) << player().linkPlayStatusLabel().text().toStdString();
    EXPECT_EQ(player().linServerTitleLabel().text(), kRenderer);
    EXPECT_FALSE(player().lblinkSubView().isHidden());
    EXPECT_TRUE(VazAvaVud::defaultObj().mediaIslinking());
    EXPECT_FALSE(playing()); // the local player waits while the television plays
    EXPECT_EQ(panel.superview(), nullptr);
    ASSERT_TRUE(positionPasses(1));
    EXPECT_EQ(seconds(player().totalPlayTimeLabel().text()), 20);
    expectOverlayDrawn(player(), screenshot("cast_end_to_end_full"));

    player().linkPlayBtnClick(&player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏暂停"));
    player().linkPlayBtnClick(&player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏播放中"));

    player().linkSlider().setValue(0.6);
    player().linSliderValueChanged();
    ASSERT_TRUE(positionPasses(11));

    player().setLbVolume(35);
    player().heightVolumeBtnClick();
    EXPECT_TRUE(spinUntil([&] { return rendererVolume() == 40; }, kWait));

    // The next episode (6 s) goes to the television.
    player().netxMediaBtnClick();
    ASSERT_TRUE(
        spinUntil([&] { return seconds(player().totalPlayTimeLabel().text()) == 6; }, kWait));

    player().stopLinkPlayBtnClick();
    EXPECT_TRUE(player().lblinkSubView().isHidden());
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());
    window->setLandscape(false);
}

TEST_F(PlayerCastEndToEnd, ThePortraitListConnectsAndTheOverlayFollows) {
    player().lbLinkBtnClick();
    AlertListView& list = screen->linkView();
    ASSERT_TRUE(tapRenderer(list.tableView(), list.linkServices()));
    ASSERT_TRUE(statusIs("投屏播放中")) << player().linkPlayStatusLabel().text().toStdString();
    EXPECT_EQ(player().linServerTitleLabel().text(), kRenderer);
    ASSERT_TRUE(spinUntil([&] { return list.superview() == nullptr; }, kWait));
    ASSERT_TRUE(positionPasses(1));
    expectOverlayDrawn(player(), screenshot("cast_end_to_end_embedded"));
    player().linkPlayBtnClick(&player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏暂停"));
    player().stopLinkPlayBtnClick();
    EXPECT_TRUE(player().lblinkSubView().isHidden());
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());
}

// 切换设备 and then 取消 end the connection and leave the television playing; each command of the
// bar after that reaches the television (connected to it again first), never a sending error:
// ❚❚ pauses it where it is, volume − is applied, the slider seeks.
TEST_F(PlayerCastEndToEnd, AfterTheDeviceListIsCancelledEveryCommandOfTheBarReachesTheTelevision) {
    Remote remote;
    ASSERT_TRUE(remote.find());
    ASSERT_TRUE(castFromTheList()) << player().linkPlayStatusLabel().text().toStdString();
    ASSERT_TRUE(positionPasses(1));
    struct Case {
        const char* name;
        std::function<void()> command;
        std::function<bool()> done;
    };
    int pausedAt = -1;
    const Case cases[] = {
        {"❚❚",
         [&] {
             pausedAt = seconds(player().curPlayTimeLabel().text());
             tap(player().linkPlayBtn());
         },
         [&] {
             const int at = remote.position();
             return remote.state() == "PAUSED_PLAYBACK" && at >= pausedAt - 1 &&
                    at <= pausedAt + 3 && player().linkPlayStatusLabel().text() == "投屏暂停";
         }},
        {"volume −",
         [&] {
             player().setLbVolume(35);
             tap(player().lowerVolumeBtn());
         },
         [&] { return rendererVolume() == 30; }},
        {"the slider",
         [&] {
             player().linkSlider().setValue(0.5);
             player().linSliderValueChanged();
         },
         [&] {
             const int tv = remote.position();
             const int bar = seconds(player().curPlayTimeLabel().text());
             return tv >= 9 && tv <= 11 && bar >= 9 && bar <= 11;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tap(player().changeServerBtn());
        AlertListView& list = screen->linkView();
        ASSERT_NE(list.superview(), nullptr);
        tap(list.cancelBtn());
        ASSERT_EQ(list.superview(), nullptr);
        ASSERT_TRUE(spinUntil([] { return !VazAvaVud::defaultObj().mediaIslinking(); }, kWait));
        EXPECT_NE(remote.state(), "STOPPED") << "取消 stopped the television";
        c.command();
        EXPECT_TRUE(spinUntil(c.done, kWait));
        EXPECT_NE(player().linkPlayStatusLabel().text(), "投屏发送错误");
    }
    // The renderer may play on after a seek while paused: the bar follows it, button and label
    // alike.
    EXPECT_EQ(player().linkPlayBtn().isSelected(),
              player().linkPlayStatusLabel().text() == "投屏播放中");
}

// Paused on the television and left by the casting bar's back button, the cast keeps its relay
// past the relay's idle limit: the television's own Play fetches past what it had buffered and
// plays on. A cast from a new play screen then closes that relay, and 退出投屏 the new one.
TEST_F(CastLeftOnTheRenderer, APausedCastLeftByTheBackButtonPlaysOnPastItsBufferFromTheTelevision) {
    Remote remote;
    ASSERT_TRUE(remote.find());
    ASSERT_TRUE(castFromTheList()) << player().linkPlayStatusLabel().text().toStdString();
    ASSERT_TRUE(positionPasses(1));
    tap(player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏暂停"));
    const QString token = relay().token();
    const int port = relay().port();

    tap(player().linkBackBtn());
    ASSERT_TRUE(spinUntil([&] { return nav->topViewController() != screen.get(); }, kWait));
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());
    ASSERT_TRUE(mediaQuietFor(2 * kIdleMs));
    EXPECT_TRUE(relay().isOpen());
    EXPECT_EQ(relay().token(), token);

    // Played from the television's own control, it plays on; what it asks for past what it had
    // fetched, the relay answers, and it plays through it.
    const std::size_t before = server->requestLog().size();
    const int pausedAt = remote.position();
    ASSERT_EQ(remote.send("Play"), QString());
    EXPECT_TRUE(spinUntil([&] { return remote.position() > pausedAt + 3; }, kWait))
        << "stayed at " << remote.position() << " s";
    if (const int first = firstSegmentFrom(before); first >= 0) {
        const auto& title = HlsFixture::fiftyMegabytes();
        const int past = int(std::ceil((first + 1) * title.durationSeconds / title.segmentCount));
        EXPECT_TRUE(spinUntil([&] { return remote.position() > past; }, kWait + past * 1000))
            << "stayed at " << remote.position() << " s, segment " << first << " asked first";
    }

    // Cast from a new play screen: the old relay is closed, and 退出投屏 closes the new one.
    open(QStringLiteral("1011"));
    ASSERT_TRUE(castFromTheList()) << player().linkPlayStatusLabel().text().toStdString();
    // The bar may show the television playing (the old title, still polled) before the new
    // title's relay has taken over.
    EXPECT_TRUE(spinUntil([&] { return relay().token() != token; }, kWait));
    if (relay().port() != port) {
        QTcpSocket old;
        old.connectToHost(cast_test::netAddress(), quint16(port));
        EXPECT_FALSE(old.waitForConnected(3000)) << "the old relay still listens";
    }
    player().stopLinkPlayBtnClick();
    EXPECT_TRUE(player().lblinkSubView().isHidden());
    EXPECT_FALSE(relay().isOpen());
}

// Played on from the casting bar after the cast ended, the title goes to the television again
// from where it was (not from its start, and not as a sending error): after the television's own
// stop once the relay closed, and after the television was switched off and on, paused or
// playing. Meanwhile the bar shows the title paused where the television last showed it.
TEST_F(CastLeftOnTheRenderer, PlayAfterTheCastEndedCastsAgainFromWhereItWas) {
    Remote remote;
    ASSERT_TRUE(remote.find());
    ASSERT_TRUE(castFromTheList()) << player().linkPlayStatusLabel().text().toStdString();
    struct Case {
        const char* name;
        bool offAndOn;
        bool playing;
    };
    for (const Case c : {Case{"the television's own stop", false, false},
                         Case{"the television off and on", true, false},
                         Case{"the television off and on while playing", true, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            spinUntil([&] { return seconds(player().totalPlayTimeLabel().text()) == 30; }, kWait));
        player().linkSlider().setValue(0.5);
        player().linSliderValueChanged();
        ASSERT_TRUE(
            spinUntil([&] { return seconds(player().curPlayTimeLabel().text()) > 15; }, 2 * kWait))
            << "at " << player().curPlayTimeLabel().text().toStdString();
        if (!c.playing) {
            tap(player().linkPlayBtn());
            ASSERT_TRUE(statusIs("投屏暂停"));
        }
        const int seen = seconds(player().curPlayTimeLabel().text());

        if (c.offAndOn) {
            const QString uuid = renderer->uuid();
            renderer.reset();
            ASSERT_TRUE(statusIs("投屏暂停"));
            ASSERT_TRUE(spinUntil([] { return !VazAvaVud::defaultObj().mediaIslinking(); }, kWait));
            ASSERT_TRUE(spinUntil([&] { return !relay().isOpen(); }, kWait));
            renderer = std::make_unique<cast_test::Renderer>(kRenderer, 49600, uuid);
            ASSERT_TRUE(renderer->started()) << renderer->log().toStdString();
            ASSERT_TRUE(remote.find());
        } else {
            ASSERT_EQ(remote.send("Stop"), QString());
            ASSERT_TRUE(spinUntil([&] { return !relay().isOpen(); }, kWait));
        }
        EXPECT_EQ(player().linkPlayStatusLabel().text(), "投屏暂停");
        EXPECT_FALSE(player().linkPlayBtn().isSelected());
        const int at = seconds(player().curPlayTimeLabel().text());
        EXPECT_TRUE(at >= seen && at <= seen + 2)
            << "shows " << at << " s, was at " << seen << " s";

        tap(player().linkPlayBtn());
        ASSERT_TRUE(statusIs("投屏播放中")) << player().linkPlayStatusLabel().text().toStdString();
        EXPECT_TRUE(spinUntil([&] { return remote.position() >= at - 2; }, kWait))
            << "from " << remote.position() << " s, left at " << at << " s";
        EXPECT_TRUE(relay().isOpen());
    }
}

// Title 1011 cast to the test's own renderer (ScriptedRenderer.h), which loads and seeks as a real
// television does and can be switched off or taken by another sender.
class CastOnAScriptedRenderer : public PlayerCastEndToEnd {
protected:
    void SetUp() override { start(QStringLiteral("1011"), false, {}, true); }
    QString status() { return player().linkPlayStatusLabel().text(); }
    // Waits until the renderer has answered `polls` more position polls.
    bool polled(int polls) {
        const int from = scriptedTv->count("GetPositionInfo");
        return spinUntil([&] { return scriptedTv->count("GetPositionInfo") >= from + polls; },
                         kWait);
    }
    bool rendererNear(int at) {
        return spinUntil(
            [&] {
                const int p = int(scriptedTv->position());
                return p + 2 >= at && p <= at + 4;
            },
            kWait);
    }
};

// Another sender's item on the television: the bar shows ours stopped at our time, never the
// other's; the slider sends nothing, and ▶ casts ours again from where it was.
TEST_F(CastOnAScriptedRenderer, AnotherSendersItemLeavesOursStoppedAndTheBarSendsItNothing) {
    ASSERT_TRUE(castFromTheList()) << status().toStdString();
    ASSERT_TRUE(positionPasses(4));
    scriptedTv->playForeign(QStringLiteral("http://10.77.0.200:8000/other.mp4"), 100, 200);
    ASSERT_TRUE(statusIs("投屏停止")) << status().toStdString();
    const int at = seconds(player().curPlayTimeLabel().text());
    EXPECT_LT(at, 20);
    EXPECT_EQ(seconds(player().totalPlayTimeLabel().text()), 270);
    EXPECT_FALSE(player().linkPlayBtn().isSelected());

    const int seeks = scriptedTv->count("Seek");
    const int pauses = scriptedTv->count("Pause");
    player().linkSlider().setValue(0.9);
    player().linSliderValueChanged();
    ASSERT_TRUE(polled(2));
    EXPECT_EQ(scriptedTv->count("Seek"), seeks);
    EXPECT_EQ(scriptedTv->count("Pause"), pauses);
    EXPECT_EQ(scriptedTv->state(), "PLAYING");
    EXPECT_EQ(status(), "投屏停止");
    EXPECT_EQ(seconds(player().curPlayTimeLabel().text()), at);

    const int casts = scriptedTv->count("SetAVTransportURI");
    tap(player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏播放中")) << status().toStdString();
    EXPECT_EQ(scriptedTv->count("SetAVTransportURI"), casts + 1);
    EXPECT_TRUE(rendererNear(at)) << "at " << scriptedTv->position() << " s, ours was at " << at;
}

// The television gone while ours plays: the bar shows it paused where it was; ▶ then waits for the
// television (no sending error) and casts ours again from there once it is back.
TEST_F(CastOnAScriptedRenderer, TheTelevisionGoneShowsOursPausedAndPlayCastsItAgainOnceBack) {
    ASSERT_TRUE(castFromTheList()) << status().toStdString();
    ASSERT_TRUE(positionPasses(4));
    scriptedTv->switchOff(false);
    ASSERT_TRUE(statusIs("投屏暂停")) << status().toStdString();
    EXPECT_FALSE(player().linkPlayBtn().isSelected());
    const int at = seconds(player().curPlayTimeLabel().text());

    tap(player().linkPlayBtn());
    // Sent to a television that is not there, the command would fail; it is searched for instead.
    ASSERT_TRUE(spinUntil(
        [&] { return !VazAvaVud::defaultObj().mediaIslinking() || status() == "投屏发送错误"; },
        kWait));
    EXPECT_NE(status(), "投屏发送错误");
    scriptedTv->switchOn();
    ASSERT_TRUE(statusIs("投屏播放中")) << status().toStdString();
    EXPECT_TRUE(rendererNear(at)) << "at " << scriptedTv->position() << " s, ours was at " << at;
}

// A television that answers every action 1.3 s late: the bar never shows ours paused while it
// plays; ❚❚ pauses it, and ▶ then plays it on from there with Play alone (no new item).
TEST_F(CastOnAScriptedRenderer, ATelevisionThatAnswersLateKeepsTheBarPlayingAndItsButtonTrue) {
    ASSERT_TRUE(castFromTheList()) << status().toStdString();
    ASSERT_TRUE(positionPasses(2));
    scriptedTv->setAnswerDelay(1300);
    const int from = scriptedTv->answered("GetPositionInfo");
    bool pausedShown = false;
    ASSERT_TRUE(spinUntil(
        [&] {
            pausedShown = pausedShown || status() == "投屏暂停";
            return scriptedTv->answered("GetPositionInfo") >= from + 8;
        },
        60'000));
    EXPECT_FALSE(pausedShown) << "shown paused while it played";
    EXPECT_EQ(status(), "投屏播放中");

    tap(player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏暂停")) << status().toStdString();
    EXPECT_EQ(scriptedTv->state(), "PAUSED_PLAYBACK");
    const int at = int(scriptedTv->position());
    const int casts = scriptedTv->count("SetAVTransportURI");
    tap(player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏播放中")) << status().toStdString();
    EXPECT_EQ(scriptedTv->count("SetAVTransportURI"), casts) << "cast again instead of played on";
    EXPECT_TRUE(rendererNear(at)) << "at " << scriptedTv->position() << " s, paused at " << at;
}

} // namespace
