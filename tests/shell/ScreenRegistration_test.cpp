// The start-up registration: every screen of the feature tables, with its routable fields.
#include "shell/ScreenRegistration.h"
#include "shell/screens/ScreenTable.h"

#include "app/EventViewController.h"
#include "app/ScreenFactory.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/media/MpvMoviePlayer.h"
#include "player/MediaPlaySubViewController.h"
#include "promo/AdViewController.h"

#include <gtest/gtest.h>

// Registers the screens, then has ScreenFactory build the screen of each table row by name and
// compares its class name and routable fields with the row. An unregistered name must yield
// neither a screen nor a field list.
TEST(ScreenRegistrationTest, EveryRowIsRegisteredWithItsRoutableFields) {
    ScreenRegistration::registerAll();
    // The casts check the concrete type, which the className() comparison in the loop cannot
    // prove.
    EXPECT_NE(std::dynamic_pointer_cast<EventViewController>(
                  ScreenFactory::make(QStringLiteral("EventViewController"))),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<AdViewController>(
                  ScreenFactory::make(QStringLiteral("AdViewController"))),
              nullptr);
    // Every row opens its screen, and routes may set on it exactly the fields its row lists.
    for (const ScreenTable& table : {appScreens(), promoScreens(), browseScreens(), userScreens(),
                                     downloadScreens(), playerScreens()}) {
        for (const ScreenRow& row : table) {
            SCOPED_TRACE(row.name.toStdString());
            auto screen = ScreenFactory::make(row.name);
            // A fatal check, because the next line dereferences the screen; a null one ends the
            // test with its row named by the trace.
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->className(), row.name);
            EXPECT_EQ(ScreenFactory::routableFields(row.name), row.routable);
        }
    }
    EXPECT_EQ(ScreenFactory::make(QStringLiteral("NetworkSolutionViewController")), nullptr);
    EXPECT_FALSE(ScreenFactory::routableFields(QStringLiteral("NetworkSolutionViewController")));
}

TEST(ScreenRegistrationTest, ThePlayScreenIsTheRealOneOverTheLibmpvPlayer) {
    qputenv("VELMORA_MPV_AO", "null");
    // Registers again so that this test also passes when run alone; in a shared process
    // registerAll() therefore has to tolerate a second call.
    ScreenRegistration::registerAll();
    EXPECT_NE(
        std::dynamic_pointer_cast<MediaPlaySubViewController>(ScreenFactory::makePlayScreen()),
        nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MediaPlaySubViewController>(
                  ScreenFactory::make(QStringLiteral("MediaPlaySubViewController"))),
              nullptr);
    // The program's players are libmpv's.
    kit::MoviePlayerFactory::install({});
    // With an empty factory installed, make() has to fall back to the libmpv player. Only its type
    // is checked, so nothing needs to answer at this address.
    auto player = kit::MoviePlayerFactory::make(QStringLiteral("http://127.0.0.1:1/x.m3u8"),
                                                kit::MoviePlayerOptions::defaultOptions());
    EXPECT_NE(dynamic_cast<kit::MpvMoviePlayer*>(player.get()), nullptr);
    player->shutdown();
}
