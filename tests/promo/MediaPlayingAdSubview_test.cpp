// The in-player advertising view: the pre-roll countdown on the virtual clock, pause and resume,
// the host that does not answer the dismissal, the video pre-roll's own player, the geometry of
// every kind embedded and full screen on a notched and a plain phone, the close buttons, the GIF
// rule, taps, and the screenshots under build/screenshots/promo/.
#include "PromoFixture.h"

#include "kit/media/FakeMoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/media/MpvMoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewController.h"
#include "model/UserModel.h"
#include "promo/MediaPlayingAdSubview.h"

#include <QSet>

namespace {

using namespace kit::ui;
using promotest::PromoTest;

// Writes each call of the advertising view into one list of strings, arguments included. A single
// comparison then checks which calls came, in what order, with what values, and that nothing else
// was called. It never removes a view itself, so a view that disappears has done so on its own or
// by the test's hand.
class RecordingHost : public MediaPlayingAdSubviewDelegate {
public:
    // The view asks this mask which operations the host answers. Clearing bits in `answered` lets
    // a test play a host that lacks some of them.
    unsigned answers() const override { return answered; }
    void mediaPlayingAdSubviewLeftBtnClick() override { calls << "left"; }
    void mediaPlayingAdSubviewDissmiss() override { calls << "dismiss"; }
    void mediaPlayingCenterBottomAdViewDissmiss(std::int64_t tag) override {
        calls << QStringLiteral("close %1").arg(tag);
    }
    void mediaPlayingAdSubViewFullBtnClick() override { calls << "full"; }
    void mediaPlayingAdClickedWithAdUrl(const QString& url, std::int64_t type) override {
        calls << QStringLiteral("click %1 %2").arg(url).arg(type);
    }
    unsigned answered = AllOperations;
    QStringList calls;
};

// Tests call show() to place one kind of advertisement on a dark page and then move the virtual
// clock with settle(). The countdown's start is queued, so a settle(0) must follow show() before a
// title or a button layout is checked. One recorder serves every view in a test, so its list grows
// across views unless the test clears it.
class MediaPlayingAdSubviewTest : public PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        open(QSize(375, 812));
        auto user = std::make_shared<model::UserModel>();
        // This token appears as "uid=T9" in the target addresses that the tap test expects.
        user->setToken_id(QStringLiteral("T9"));
        model::UserModel::setCurrent(user);
    }
    void TearDown() override {
        // A test may have installed a factory that captures its local variables by reference. It
        // is taken out here so that nothing can call it once those variables are gone.
        kit::MoviePlayerFactory::install({});
        model::UserModel::setCurrent(std::make_shared<model::UserModel>());
        PromoTest::TearDown();
    }
    // May be called again within a test to change the phone: it makes a new window and a new host,
    // and later show() calls use those.
    void open(QSize size) {
        makeWindow(size);
        host = std::make_shared<ViewController>();
        ViewController::setRootViewController(*window, host);
        host->view()->setBackgroundColor(QColor(0x22, 0x22, 0x22));
        settle(0);
    }
    // The media address goes into the field that fits the kind, and the other one stays empty. The
    // target and its type are the same for every kind, so the expected click text is too.
    static MediaAdModel record(std::int64_t kind, const QString& media, int urlType = 2) {
        MediaAdModel m;
        m.setAdType(kind);
        m.setAdId(QStringLiteral("31"));
        (kind == MediaAdModel::FullVideo ? m.setAdVedioUrl(media) : m.setAdImageUrl(media));
        m.setAdUrl(QStringLiteral("http://127.0.0.1/t"));
        m.setAdUrlType(urlType);
        return m;
    }
    // A view of `kind` in the host with its frame for the embedded player (or full screen).
    std::shared_ptr<MediaPlayingAdSubview> show(std::int64_t kind, const QString& media,
                                                bool full = false) {
        const QRectF screen = Screen::mainBounds();
        // The embedded player is 16:9 across the screen's width, so `w * 9 / 16` is its height:
        // 210.9375 on a 375 wide phone.
        const double w = screen.width(), h = screen.height();
        std::shared_ptr<MediaPlayingAdSubview> v;
        if (kind == MediaAdModel::Bottom) {
            // The bottom kind is built empty and gets its frame before its model, whereas the
            // other kinds receive both in initWithFrame().
            v = std::make_shared<MediaPlayingAdSubview>();
            // Embedded on a 375 wide phone this is a 44 point square at x = 300, which leaves 31
            // to the right edge. In full screen it is 80 points with 88 to the right.
            v->setFrame(full ? QRectF(w - 88 - 80, 300 - 82, 80, 80)
                             : QRectF(w - 31 - 44, w * 9 / 16 - 39 - 44, 44, 44));
            v->setAdModel(record(kind, media));
        } else if (kind == MediaAdModel::Pause) {
            // Centred in the player when embedded, at x = (375 - 210) / 2 = 82.5, and centred on
            // the whole screen when full.
            v = MediaPlayingAdSubview::initWithFrame(
                full ? QRectF((w - 377) / 2, (h - 233) / 2, 377, 233)
                     : QRectF((w - 210) / 2, (w * 9 / 16 - 131) / 2, 210, 131),
                record(kind, media));
        } else {
            v = MediaPlayingAdSubview::initWithFrame(QRectF(0, 0, w, full ? h : w * 9 / 16),
                                                     record(kind, media));
        }
        // The delegate is set in the same turn as the view is built, before the queued countdown
        // can run, so no call to the host is missed.
        v->setDelegate(recorder);
        host->view()->addSubview(v);
        return v;
    }
    QString title(const MediaPlayingAdSubview& v) { return v.timeBtn()->title(); }

    std::shared_ptr<ViewController> host;
    std::shared_ptr<RecordingHost> recorder = std::make_shared<RecordingHost>();
};

// The title shows the current value while indexCount() already holds the next one. From the first
// turn the titles run 5s, 4s, 3s, 2s, 1s and then 0, so the dismissal falls exactly five seconds
// after the start.
TEST_F(MediaPlayingAdSubviewTest, PreRollCountsFiveSecondsThenDismissesItselfOnce) {
    // Set by hand, as the owner of the view would do, so that the check below can see the
    // countdown clear it.
    VazAvaVud::defaultObj().setFullAdShowing(true);
    auto v = show(MediaAdModel::FullImage, picture("blue.png"));
    EXPECT_EQ(title(*v), ""); // the countdown starts after the current main-thread work
    settle(0);
    // 6s and 5s came together: 5s shows, 4 is next.
    EXPECT_EQ(title(*v), "5s");
    EXPECT_EQ(v->indexCount(), 4u);
    for (const char* next : {"4s", "3s", "2s", "1s"}) {
        // 999 ms and then 1 ms show that each value changes on the full second and not before.
        settle(999);
        EXPECT_NE(title(*v), next);
        settle(1);
        EXPECT_EQ(title(*v), next);
    }
    EXPECT_TRUE(recorder->calls.isEmpty());
    settle(1000);
    EXPECT_EQ(title(*v), "0");
    EXPECT_EQ(recorder->calls, QStringList{"dismiss"});
    EXPECT_EQ(v->superview(), nullptr);
    EXPECT_FALSE(VazAvaVud::defaultObj().fullAdShowing());
    EXPECT_FALSE(v->hasTimer());
    // Ten more seconds would reveal a timer that is still running, as a second "dismiss" in the
    // list.
    settle(10'000);
    EXPECT_EQ(recorder->calls, QStringList{"dismiss"});
}

TEST_F(MediaPlayingAdSubviewTest, PauseFreezesAndResumeShowsTheNextValueAtOnce) {
    auto v = show(MediaAdModel::FullImage, picture("blue.png"));
    settle(0);
    // Two seconds take the title from 5s to 3s, so the next value waiting is 2.
    settle(2000);
    ASSERT_EQ(title(*v), "3s");
    v->pauseTimer();
    EXPECT_FALSE(v->timerIsStart());
    // A whole minute passes without a change: the count depends on ticks and not on elapsed time,
    // so nothing is caught up after the pause.
    settle(60'000);
    EXPECT_EQ(title(*v), "3s");
    v->resumeTimer();
    // Resuming shows the waiting value on the next turn without a second's delay. From there 1s
    // and the end follow at the normal pace.
    settle(0);
    EXPECT_EQ(title(*v), "2s");
    settle(1000);
    EXPECT_EQ(title(*v), "1s");
    settle(1000);
    EXPECT_EQ(recorder->calls, QStringList{"dismiss"});
}

TEST_F(MediaPlayingAdSubviewTest, HostWithoutTheDismissalKeepsTheViewShowingZero) {
    // Every operation is answered except the dismissal.
    recorder->answered =
        MediaPlayingAdSubviewDelegate::AllOperations & ~MediaPlayingAdSubviewDelegate::Dissmiss;
    VazAvaVud::defaultObj().setFullAdShowing(true);
    auto v = show(MediaAdModel::FullImage, picture("blue.png"));
    settle(0);
    // One second more than the countdown needs, so the view has had its chance to go.
    settle(6000);
    EXPECT_EQ(title(*v), "0");
    // Removal depends on the host answering the dismissal, so the view stays. Clearing the
    // application's "showing" flag does not depend on it.
    EXPECT_EQ(v->superview(), host->view());
    EXPECT_FALSE(VazAvaVud::defaultObj().fullAdShowing());
    EXPECT_TRUE(recorder->calls.isEmpty());
}

TEST_F(MediaPlayingAdSubviewTest, VideoPreRollPlaysOnItsOwnPlayerAndShutsItDownOnRemoval) {
    // The test keeps every player the factory makes, so it can act as the playback engine and can
    // still question a player after the view has let go of it.
    std::vector<std::shared_ptr<kit::FakeMoviePlayer>> players;
    kit::MoviePlayerFactory::install([&](const QString& url, kit::MoviePlayerOptions o) {
        auto p = std::make_shared<kit::FakeMoviePlayer>(url, std::move(o));
        players.push_back(p);
        return p;
    });
    auto v = show(MediaAdModel::FullVideo, "http://127.0.0.1:9/ad.mp4");
    // Checked before any settle(): the player is created while the view is being built, not by the
    // queued countdown.
    ASSERT_EQ(players.size(), 1u);
    auto& p = *players[0];
    EXPECT_EQ(p.url(), "http://127.0.0.1:9/ad.mp4");
    EXPECT_TRUE(p.options().headerFields().isEmpty()); // no options: no referer
    EXPECT_EQ(p.options().formatOption("headers"), "");
    EXPECT_TRUE(p.allowsExternalPlayback());
    EXPECT_TRUE(p.shouldAutoplay());
    EXPECT_EQ(p.scalingMode(), kit::MovieScalingMode::Fill);
    // Preparation and play are each requested once, before the player is ready. becomeReady()
    // below then starts playback from the autoplay setting.
    EXPECT_EQ(p.prepareCount, 1);
    EXPECT_EQ(p.playCount, 1);
    p.becomeReady(); // autoplay
    EXPECT_TRUE(p.isPlaying());
    settle(0);
    ASSERT_FALSE(v->fullScreenPlayView()->subviews().empty());
    EXPECT_EQ(v->fullScreenPlayView()->subviews().front(), p.view());
    EXPECT_EQ(p.view()->frame(), QRectF(0, 0, 375, 375.0 * 9 / 16));
    // The countdown and the video stop and resume together, so the pre-roll cannot end while its
    // picture stands still.
    v->pauseTimer();
    EXPECT_FALSE(p.isPlaying());
    v->resumeTimer();
    EXPECT_TRUE(p.isPlaying());
    // The end pauses it; the host's dismissal does not remove it when the host does not answer.
    recorder->answered = 0;
    // The resume moved the count on to 4s at once, so it reaches 0 four seconds later and five
    // seconds are enough.
    settle(5000);
    EXPECT_EQ(title(*v), "0");
    EXPECT_FALSE(p.isPlaying());
    // The end of the countdown only pauses the player. Shutting it down belongs to
    // removeFromSuperview(), so a view that stays on the page keeps a live player.
    EXPECT_FALSE(p.isShutDown());
    v->removeFromSuperview();
    EXPECT_TRUE(p.isShutDown());
    EXPECT_EQ(v->player(), nullptr);
    EXPECT_FALSE(v->hasTimer());
    v->removeFromSuperview(); // harmless
    EXPECT_EQ(v->superview(), nullptr);
}

TEST_F(MediaPlayingAdSubviewTest, VideoPreRollFromTheBackendPlaysWithLibmpv) {
    // Set before show() creates the player. mpv's "null" audio output needs no sound device, so
    // the test can run on a machine without one.
    qputenv("VELMORA_MPV_AO", "null");
    // A second of H.264 in an MP4, served under /static/ad/ without any media checks.
    const QString clip = media.path() + "/static/ad/clip.mp4";
    QProcess ffmpeg;
    // Generates the clip with a moving test pattern at 320 x 180. The size is checked later
    // through naturalSize(), and the many colours make a drawn frame easy to recognise.
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                            "-i", "testsrc2=size=320x180:rate=25:duration=1", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
    // Encoding is a separate process and takes real time, up to 30 seconds, which the virtual
    // clock cannot shorten.
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    auto v = show(MediaAdModel::FullVideo, server->baseUrl() + "/static/ad/clip.mp4");
    // An own reference, so the player can still be asked about its shutdown after the view has
    // dropped it.
    auto player = v->player();
    ASSERT_NE(dynamic_cast<kit::MpvMoviePlayer*>(player.get()), nullptr);
    auto engineView = player->view();
    // Decoding also runs in real time, so this polls for the first frame, for up to 20 seconds,
    // instead of advancing the virtual clock.
    ASSERT_TRUE(waitFor([&] { return engineView->hasContent(); }, 20000));
    EXPECT_EQ(player->naturalSize(), QSize(320, 180));
    settle(0);
    const QImage shot = promoShot("video_preroll_embedded");
    // The frame is on screen: the test picture is not one colour.
    QSet<QRgb> colours;
    // Takes 18 samples along one row, from x = 10 to x = 350. A blank or single-coloured area
    // would give one colour.
    for (double x = 10; x < 370; x += 20)
        colours.insert(pixels::at(shot, {x, 100}).rgb());
    EXPECT_GT(colours.size(), 3);
    const QRect area = pixels::frameOf(*v, shot);
    // The colour is the host page's background. If it filled a quarter of the area or more, the
    // video would not be covering it.
    EXPECT_LT(pixels::colourIn(shot, area, QColor(0x22, 0x22, 0x22)), pixels::areaOf(area) / 4)
        << "the video covers the advertisement's area, not the page";
    v->removeFromSuperview();
    EXPECT_TRUE(player->isShutDown());
    EXPECT_EQ(v->player(), nullptr);
    v->removeFromSuperview();
}

TEST_F(MediaPlayingAdSubviewTest, PictureFailuresLeaveTheCountdownAlone) {
    // A missing picture: an empty area, and the pre-roll still ends on time.
    server->setFault("/static/ad/gone.png", backend::Fault{backend::Fault::Kind::HttpStatus, 404});
    auto missing = show(MediaAdModel::FullImage, picture("gone.png"));
    // Lets the load get under way first. Without it, a count of zero in flight might mean "not
    // started yet" rather than "finished".
    QCoreApplication::processEvents();
    waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
    settle(0);
    // Five seconds after the start turn the pre-roll ends on time although it never had a picture.
    settle(5000);
    EXPECT_TRUE(missing->fullScreenImageView()->image().isNull());
    EXPECT_EQ(recorder->calls, QStringList{"dismiss"});

    // A picture still on its way when the countdown ends: the view goes, and the late picture
    // lands on a view nobody shows.
    backend::Fault hold;
    // The server keeps the request open until releaseHeld(), so the test decides when the reply
    // comes.
    hold.kind = backend::Fault::Kind::Hold;
    server->setFault("/static/ad/slow.png", hold);
    auto slow = show(MediaAdModel::FullImage, picture("slow.png"));
    // The clock may move only when the server really has the request in hand; otherwise the
    // countdown could end before the load began.
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    settle(0);
    settle(5000);
    // The recorder is shared, so the first entry belongs to the view with the missing picture and
    // the second to this one.
    EXPECT_EQ(recorder->calls, (QStringList{"dismiss", "dismiss"}));
    EXPECT_EQ(slow->superview(), nullptr);
    // The reply is released only after the view has left the page. The test still holds the view,
    // so the callback runs against an existing but detached view.
    server->releaseHeld();
    waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
    settle(0);
}

TEST_F(MediaPlayingAdSubviewTest, EveryKindLaysOutForEachLayoutAndPhone) {
    // The first phone is the notched one: in full screen its buttons keep clear of the notch by 56
    // and 44 points, while the plain phone uses 12 on both sides.
    struct Phone {
        QSize size;
        double edgeRight, edgeLeft; // the countdown's and back button's distances in full screen
    } phones[] = {{QSize(375, 812), 56, 44}, {QSize(414, 736), 12, 12}};
    for (const Phone& phone : phones) {
        // A new window and host for each size, so the widths below follow the phone and not the
        // window from SetUp().
        open(phone.size);
        const double w = phone.size.width();
        const std::string name = std::to_string(phone.size.width());
        // Pre-roll: build, full screen (rotated screen: the frame the host gives it), and back.
        auto pre = show(MediaAdModel::FullImage, picture("blue.png"));
        settle(0);
        EXPECT_EQ(pre->leftBtn()->frame(), QRectF(12, 12, 25, 25)) << name;
        // The button is 50 wide and starts at w - 62, which leaves 12 to the right edge.
        EXPECT_EQ(pre->timeBtn()->frame(), QRectF(w - 62, 12, 50, 30)) << name;
        EXPECT_FALSE(pre->fullBtn()->isHidden()) << name;
        // A pre-roll has no close button, which shows as a skip button of zero size.
        EXPECT_EQ(pre->skipBtn()->frame().size(), QSizeF(0, 0)) << name;
        // Width and height are swapped to imitate landscape. The window itself is not turned; only
        // the view's frame changes.
        const double fw = phone.size.height(), fh = phone.size.width();
        pre->setFrame(QRectF(0, 0, fw, fh));
        // The frame is set first, because screenisFull() lays the controls out within the frame
        // the view has at that moment.
        pre->screenisFull(true);
        EXPECT_EQ(pre->fullScreenImageView()->frame(), QRectF(0, 0, fw, fh)) << name;
        // On the notched phone 812 - 56 - 50 = 706, on the plain one 736 - 12 - 50 = 674.
        EXPECT_EQ(pre->timeBtn()->frame(), QRectF(fw - phone.edgeRight - 50, 12, 50, 30)) << name;
        EXPECT_EQ(pre->leftBtn()->frame(), QRectF(phone.edgeLeft, 12, 30, 30)) << name;
        EXPECT_TRUE(pre->fullBtn()->isHidden()) << name;
        pre->setFrame(QRectF(0, 0, w, w * 9 / 16));
        pre->screenisFull(false);
        EXPECT_EQ(pre->timeBtn()->frame(), QRectF(w - 62, 12, 50, 30)) << name;
        // After full screen the back button keeps its 30 x 30 size, whereas the newly built view
        // had one of 25 x 25.
        EXPECT_EQ(pre->leftBtn()->frame(), QRectF(12, 12, 30, 30)) << name;
        EXPECT_FALSE(pre->fullBtn()->isHidden()) << name;
        EXPECT_EQ(pre->fullBtn()->frame(), QRectF(w - 37, w * 9 / 16 - 30, 25, 25)) << name;
        pre->removeFromSuperview();

        // Pause: 22 x 22 close icon at once; full screen fills; back to 210 x 131 centred.
        auto pause = show(MediaAdModel::Pause, picture("blue.png"));
        // Hidden on purpose: the picture and the close button must be laid out even while the view
        // is not visible.
        pause->setHidden(true);
        settle(0);
        EXPECT_EQ(pause->centerImageView()->frame(), QRectF(0, 0, 210, 131)) << name;
        // The icon starts at x = 176 and is 22 wide, so it leaves 12 to the right edge of the 210
        // wide view.
        EXPECT_EQ(pause->skipBtn()->frame(), QRectF(210 - 34, 9, 22, 22)) << name;
        EXPECT_FALSE(pause->skipBtn()->image().isNull()) << name;
        EXPECT_EQ(pause->skipBtn()->tag(), 121);
        pause->setFrame(QRectF(0, 0, 377, 233));
        pause->screenisFull(true);
        EXPECT_EQ(pause->centerImageView()->frame(), QRectF(0, 0, 377, 233)) << name;
        EXPECT_EQ(pause->skipBtn()->frame(), QRectF(377 - 34, 9, 22, 22)) << name;
        EXPECT_EQ(pause->skipBtn()->cornerRadius(), 11) << name;
        pause->screenisFull(false);
        // The view still has its full-screen frame of 377 x 233, so the small picture is centred
        // in that: (377 - 210) / 2 = 83.5 and (233 - 131) / 2 = 51.
        EXPECT_EQ(pause->centerImageView()->frame(), QRectF(83.5, 51, 210, 131)) << name;
        EXPECT_EQ(pause->skipBtn()->frame(), QRectF(210 - 34, 9 - 51, 22, 22)) << name;
        pause->removeFromSuperview();

        // Bottom: "关闭" on a 29 x 14 button embedded, 30 x 18 full screen.
        auto bottom = show(MediaAdModel::Bottom, picture("blue.png"));
        settle(0);
        EXPECT_EQ(bottom->skipBtn()->title(), "关闭") << name;
        EXPECT_EQ(bottom->skipBtn()->tag(), 122);
        EXPECT_EQ(bottom->bottomImageView()->frame(), QRectF(0, 0, 44, 44)) << name;
        // The button sits in the top right corner: 44 - 29 = 15 embedded, and 80 - 30 = 50 in full
        // screen. The corner radius is half its height, 7 and then 9.
        EXPECT_EQ(bottom->skipBtn()->frame(), QRectF(15, 0, 29, 14)) << name;
        EXPECT_EQ(bottom->skipBtn()->cornerRadius(), 7) << name;
        bottom->setFrame(QRectF(0, 0, 80, 80));
        bottom->screenisFull(true);
        EXPECT_EQ(bottom->skipBtn()->frame(), QRectF(50, 0, 30, 18)) << name;
        EXPECT_EQ(bottom->skipBtn()->cornerRadius(), 9) << name;
        bottom->removeFromSuperview();
    }
}

TEST_F(MediaPlayingAdSubviewTest, BottomBuiltInFullScreenUsesTheFullScreenRow) {
    // The application's flag must be set before the view is built. screenisFull() is never called
    // here, so the flag alone selects the 30 x 18 button.
    VazAvaVud::defaultObj().setIsScreenFull(true);
    auto bottom = show(MediaAdModel::Bottom, picture("blue.png"), true);
    settle(0);
    EXPECT_EQ(bottom->bottomImageView()->frame(), QRectF(0, 0, 80, 80));
    EXPECT_EQ(bottom->skipBtn()->frame(), QRectF(50, 0, 30, 18));
    EXPECT_EQ(bottom->skipBtn()->cornerRadius(), 9);
}

// The rule looks at the very end of the address and respects case, so "GIF" and a trailing query
// both switch animation off. All three still show a picture, only a still one.
TEST_F(MediaPlayingAdSubviewTest, OnlyALowerCaseGifEndingAnimates) {
    struct Case {
        QString name;
        bool animates;
    } cases[] = {{"anim.gif", true}, {"anim.GIF", false}, {"anim.gif?x=1", false}};
    for (const Case& c : cases) {
        auto v = show(MediaAdModel::FullImage, picture(c.name));
        // The picture has to arrive first, since an image view that is still empty would pass for
        // "not animating".
        waitFor([&] { return !v->fullScreenImageView()->image().isNull(); });
        settle(0);
        EXPECT_FALSE(v->fullScreenImageView()->image().isNull()) << c.name.toStdString();
        EXPECT_EQ(v->fullScreenImageView()->isAnimating(), c.animates) << c.name.toStdString();
        v->removeFromSuperview();
    }
}

TEST_F(MediaPlayingAdSubviewTest, TapsAndButtonsReachTheHostWithTheirCodes) {
    auto pre = show(MediaAdModel::FullImage, picture("blue.png"));
    settle(0);
    // This point lies on the picture, clear of the back button at the left, the countdown at the
    // top right and the full-screen button at the bottom right.
    window->tap(QPointF(180, 100));
    window->tap(pre->leftBtn()->convertPointTo(QPointF(5, 5), nullptr));
    window->tap(pre->fullBtn()->convertPointTo(QPointF(5, 5), nullptr));
    settle(0);
    // The click carries the address with the user parameter added and the record's type 2, not the
    // address as stored.
    EXPECT_EQ(recorder->calls, (QStringList{"click http://127.0.0.1/t?uid=T9 2", "left", "full"}));
    pre->removeFromSuperview();
    recorder->calls.clear();

    auto pause = show(MediaAdModel::Pause, picture("blue.png"));
    // Set after the view is built and before the close tap, so the later check sees the tap clear
    // it.
    VazAvaVud::defaultObj().setCenterAdShowing(true);
    settle(0);
    window->tap(pause->skipBtn()->convertPointTo(QPointF(11, 11), nullptr));
    // The recorder does not remove the view when told to close, so the picture can still be tapped
    // and its click follows "close 121" in the list.
    window->tap(pause->centerImageView()->convertPointTo(QPointF(60, 100), nullptr));
    EXPECT_FALSE(VazAvaVud::defaultObj().centerAdShowing());
    // A pause or bottom advertisement is closed only from its close state.
    pause->skipBtn()->setTitle("x");
    // Called directly after the button's title was changed. The list below still holds a single
    // "close 121", so this call reported nothing.
    pause->dissmissSubview(pause->skipBtn());
    EXPECT_EQ(recorder->calls, (QStringList{"close 121", "click http://127.0.0.1/t?uid=T9 2"}));
    // Taps report nothing to the backend.
    EXPECT_EQ(requestsTo("/App/Index/adCount"), 0);
}

TEST_F(MediaPlayingAdSubviewTest, Screenshots) {
    const QString preroll = server->baseUrl() + "/static/ad/preroll.png";
    auto pre = show(MediaAdModel::FullImage, preroll);
    waitFor([&] { return !pre->fullScreenImageView()->image().isNull(); });
    settle(1000);
    // Each picture shows as loaded: a point a fifth into the view (away from the word in the
    // picture's middle) has the picture's colour there.
    auto showsItsPicture = [](const QImage& image, ImageView& view) {
        // The fifth-of-the-way point is computed separately in the loaded picture and in its area
        // on screen. They match only when the whole picture is stretched over the view, with a
        // tolerance of 16 for scaling.
        const QImage& picture = view.image();
        ASSERT_FALSE(picture.isNull());
        const QRect shown = pixels::frameOf(view, image);
        EXPECT_TRUE(pixels::near(
            image.pixelColor(shown.left() + shown.width() / 5, shown.top() + shown.height() / 5),
            picture.pixelColor(picture.width() / 5, picture.height() / 5), 16));
    };
    QImage image = promoShot("preroll_embedded");
    showsItsPicture(image, *pre->fullScreenImageView());
    // The countdown and the way back are drawn over it.
    ASSERT_TRUE(pre->timeBtn());
    // The light digits must leave more than 20 bright pixels inside the button's area.
    EXPECT_GT(pixels::lightIn(image, pixels::frameOf(*pre->timeBtn(), image), 220), 20);
    ASSERT_TRUE(pre->leftBtn());
    EXPECT_GT(pixels::lightIn(image, pixels::frameOf(*pre->leftBtn(), image), 220), 20);
    pre->removeFromSuperview();

    window->setLandscape(true);
    settle(0);
    // The page is resized by hand after the turn, so that the full-screen advertisement is not cut
    // off by the portrait page.
    host->view()->setFrame(QRectF(QPointF(0, 0), Screen::mainBounds().size()));
    auto full = show(MediaAdModel::FullImage, preroll, true);
    full->screenisFull(true);
    waitFor([&] { return !full->fullScreenImageView()->image().isNull(); });
    settle(2000);
    image = promoShot("preroll_fullscreen");
    showsItsPicture(image, *full->fullScreenImageView());
    // Equal sizes mean that the picture leaves no border on any side.
    EXPECT_EQ(pixels::frameOf(*full->fullScreenImageView(), image).size(), image.size())
        << "the whole screen";
    full->removeFromSuperview();
    // Portrait is restored before the remaining shots, since show() computes its frames from the
    // current screen bounds.
    window->setLandscape(false);
    settle(0);
    host->view()->setFrame(QRectF(QPointF(0, 0), Screen::mainBounds().size()));

    auto pause = show(MediaAdModel::Pause, server->baseUrl() + "/static/ad/pause.png");
    // Past the white placeholder (15 x 15) to the picture.
    waitFor([&] { return pause->centerImageView()->image().width() > 15; });
    settle(0);
    image = promoShot("pause");
    showsItsPicture(image, *pause->centerImageView());
    // The page shows around the pause picture.
    EXPECT_EQ(pixels::at(image, {2, 2}), QColor(0x22, 0x22, 0x22));
    pause->removeFromSuperview();

    auto small = show(MediaAdModel::Bottom, server->baseUrl() + "/static/ad/bottom.png");
    // Turned on between the two builds, so the small one starts under the embedded setting and the
    // big one under full screen. Both then share one page and one screenshot.
    VazAvaVud::defaultObj().setIsScreenFull(true);
    auto big = show(MediaAdModel::Bottom, server->baseUrl() + "/static/ad/bottom.png", true);
    waitFor([&] {
        return !small->bottomImageView()->image().isNull() &&
               !big->bottomImageView()->image().isNull();
    });
    settle(0);
    image = promoShot("bottom_both_sizes");
    showsItsPicture(image, *small->bottomImageView());
    showsItsPicture(image, *big->bottomImageView());
    // The frames are 80 and 44 points wide, so the difference must survive into the pixels of the
    // screenshot.
    EXPECT_GT(pixels::frameOf(*big->bottomImageView(), image).width(),
              pixels::frameOf(*small->bottomImageView(), image).width());
}

} // namespace
