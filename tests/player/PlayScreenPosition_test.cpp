// The position reached on a play screen is kept (in the local table and on the backend) however
// the screen is taken away: by a link that opens another title, by a title opened from its own
// topic block, by a link while a pushed play screen covers it, and by the end of the program.
#include "PlayScreenFixture.h"

#include "app/AppNotifications.h"
#include "app/ScreenFactory.h"
#include "browse/SearchSpecialRecommendView.h"
#include "browse/SpecialDetailViewController.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/CollectionView.h"
#include "player/MediaPlayHeaderView.h"
#include "store/QRXDao.h"

#include <functional>

namespace playertest {
namespace {

class PlayScreenPositionTest : public PlayScreenTest {
protected:
    void SetUp() override {
        PlayScreenTest::SetUp();
        ScreenFactory::registerScreen(
            QStringLiteral("SpecialDetailViewController"),
            [] { return std::make_shared<SpecialDetailViewController>(); },
            {QStringLiteral("dataDic")});
    }
    void TearDown() override {
        ScreenFactory::registerScreen(QStringLiteral("SpecialDetailViewController"), {});
        PlayScreenTest::TearDown();
    }

    // What an opened link does: the title id, then the notice the screens act on.
    void openLink(const QString& id) {
        VazAvaVud::defaultObj().setUrlVodid(id);
        kit::NotificationCenter::defaultCenter().post(AppNotification::UrlSchemesVodid);
        advance(1000);
    }
    // What an opened push notification does.
    void openPush(const QJsonObject& payload) {
        VazAvaVud::defaultObj().setRemoteData(payload);
        kit::NotificationCenter::defaultCenter().post(AppNotification::remotentfreceive);
        advance(1000);
    }
    // The play screen on top once its title `id` has started.
    MediaPlaySubViewController* playScreenOnTop(const QString& id, std::size_t earlier) {
        auto* top = dynamic_cast<MediaPlaySubViewController*>(nav->topViewController());
        if (!top || top->mediaId() != id)
            return nullptr;
        finishLoading(*top, earlier);
        return top;
    }
    // Clicks item `item` of a collection, scrolled into view.
    void clickItem(kit::ui::CollectionView& grid, int item) {
        grid.layoutIfNeeded();
        const auto ip = kit::ui::IndexPath::forItem(item, 0);
        grid.scrollToItemAtIndexPath(ip, kit::ui::CollectionViewScrollPosition::None, false);
        grid.layoutIfNeeded();
        auto cell = grid.cellForItemAtIndexPath(ip);
        ASSERT_NE(cell, nullptr);
        window->view()->layoutIfNeeded();
        const QPointF at = cell->convertPointTo(cell->bounds().center(), nullptr);
        ASSERT_TRUE(window->view()->bounds().contains(at)) << "off screen";
        click(at);
        advance(1000);
    }

    static qint64 storedSeconds(const QString& id) {
        qint64 seconds = -1;
        store::QRXDao::dao().selectPlayProgressInTableWithMediaId(id,
                                                                  [&](qint64 s) { seconds = s; });
        return seconds;
    }
    // The "nowtime" (milliseconds) of the backend's last history entry for `id`, -1 for none.
    qint64 lastHistoryMillis(const QString& id) const {
        qint64 millis = -1;
        for (const auto& r : backend->requestLog()) {
            const QJsonObject p = r.params.toObject();
            if (r.path == "/App/UserHistory/add" && p["vod_id"].toString() == id)
                millis = p["nowtime"].toString().toLongLong();
        }
        return millis;
    }
};

TEST_F(PlayScreenPositionTest, ThePositionReachedIsKeptWhateverTakesTheScreenAway) {
    struct Case {
        const char* name;
        QString id;
        qint64 seconds;
        // Takes the playing screen `s` away; returns the title that opens instead.
        std::function<QString(MediaPlaySubViewController& s)> takeAway;
    } cases[] = {
        {"a link to another title", "1012", 10,
         [this](MediaPlaySubViewController&) {
             openLink(QStringLiteral("1020"));
             return QStringLiteral("1020");
         }},
        {"a title of the topic its header shows", "1004", 13,
         [this](MediaPlaySubViewController& s) {
             SearchSpecialRecommendView* topics = s.mediaHeaderView()->bottomSpecialView();
             EXPECT_TRUE(topics && !topics->dataArray().empty()) << "no topic block";
             if (!topics || topics->dataArray().empty())
                 return QString();
             clickItem(topics->collectionView(), 0);
             auto* topic = dynamic_cast<SpecialDetailViewController*>(nav->topViewController());
             EXPECT_NE(topic, nullptr);
             if (!topic)
                 return QString();
             EXPECT_TRUE(waitFor([&] { return !topic->dataArray().empty(); }));
             advance(1000);
             // Another title of the topic than the one playing.
             const auto& titles = topic->dataArray();
             int item = 0;
             while (item < int(titles.size()) && titles[std::size_t(item)]->vod_id == s.mediaId())
                 ++item;
             EXPECT_LT(item, int(titles.size()));
             clickItem(topic->collectionView(), item);
             return titles[std::size_t(item)]->vod_id;
         }},
        {"a link while a pushed title covers it", "1011", 20,
         [this](MediaPlaySubViewController&) {
             const std::size_t earlier = players.size();
             openPush(QJsonObject{{"type", 1}, {"vod_id", "1010"}});
             EXPECT_NE(playScreenOnTop(QStringLiteral("1010"), earlier), nullptr);
             openLink(QStringLiteral("1020"));
             return QStringLiteral("1020");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPlaySubViewController& s = openLoaded(c.id);
        ASSERT_TRUE(s.playView());
        last().setTime(double(c.seconds));
        advance(1000);
        const std::size_t earlier = players.size();
        const QString next = c.takeAway(s);
        ASSERT_FALSE(next.isEmpty());
        MediaPlaySubViewController* opened = playScreenOnTop(next, earlier);
        ASSERT_NE(opened, nullptr);
        // Taken off its stack, whatever lies over it now.
        for (const auto& on : nav->viewControllers())
            EXPECT_NE(on.get(), &s);
        EXPECT_EQ(storedSeconds(c.id), c.seconds);
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        EXPECT_EQ(lastHistoryMillis(c.id), c.seconds * 1000);
        // The fixture leaves the screen on top by its back; the rest of the stack goes with it.
        screen = std::static_pointer_cast<MediaPlaySubViewController>(opened->shared_from_this());
        screen->goBack();
        advance(1000);
        screen.reset();
    }
}

// The program ends (a signal, a closed window) after an interruption whose background notice
// saved the start, while the user played on: the position reached is kept, once.
TEST_F(PlayScreenPositionTest, TheEndOfTheProgramKeepsThePositionReachedOnce) {
    MediaPlaySubViewController& s = openLoaded("1012");
    kit::NotificationCenter::defaultCenter().post(AppNotification::appEnterBackGround);
    advance(0);
    s.playView()->continueMedia();
    last().setTime(10);
    advance(1000);
    VazAvaVud::defaultObj().qzplayobj_applicationWillTerminate();
    EXPECT_EQ(storedSeconds("1012"), 10);
    // Leaving by back afterwards saves nothing more.
    screen->goBack();
    advance(1000);
    screen.reset();
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    int saves = 0;
    for (const auto& r : backend->requestLog())
        saves += r.path == "/App/UserHistory/add" &&
                 r.params.toObject()["nowtime"].toString() == QLatin1String("10000");
    EXPECT_EQ(saves, 1);
}

} // namespace
} // namespace playertest
