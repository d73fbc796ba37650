// The start-up registration: built screens come from the feature tables, the rest stay stand-ins.
#include "shell/ScreenRegistration.h"

#include "app/EventViewController.h"
#include "app/ScreenFactory.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/media/MpvMoviePlayer.h"
#include "player/MediaPlaySubViewController.h"
#include "promo/AdViewController.h"

#include <gtest/gtest.h>

TEST(ScreenRegistrationTest, BuiltScreensAreRegisteredAndTheRestStayStandIns) {
    ScreenRegistration::registerAll();
    EXPECT_NE(std::dynamic_pointer_cast<EventViewController>(
                  ScreenFactory::make(QStringLiteral("EventViewController"))),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<AdViewController>(
                  ScreenFactory::make(QStringLiteral("AdViewController"))),
              nullptr);
    const QStringList standIns = ScreenRegistration::standIns();
    EXPECT_FALSE(standIns.contains(QStringLiteral("EventViewController")));
    // Every stand-in the tables name still opens something: the core reaches no screen by type.
    for (const QString& name : standIns)
        EXPECT_NE(ScreenFactory::make(name), nullptr) << qPrintable(name);
}

TEST(ScreenRegistrationTest, ThePlayScreenIsTheRealOneOverTheLibmpvPlayer) {
    qputenv("VELMORA_MPV_AO", "null");
    ScreenRegistration::registerAll();
    EXPECT_NE(
        std::dynamic_pointer_cast<MediaPlaySubViewController>(ScreenFactory::makePlayScreen()),
        nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MediaPlaySubViewController>(
                  ScreenFactory::make(QStringLiteral("MediaPlaySubViewController"))),
              nullptr);
    EXPECT_FALSE(
        ScreenRegistration::standIns().contains(QStringLiteral("MediaPlaySubViewController")));
    // The program's players are libmpv's.
    kit::MoviePlayerFactory::install({});
    auto player = kit::MoviePlayerFactory::make(QStringLiteral("http://127.0.0.1:1/x.m3u8"),
                                                kit::MoviePlayerOptions::defaultOptions());
    EXPECT_NE(dynamic_cast<kit::MpvMoviePlayer*>(player.get()), nullptr);
    player->shutdown();
}
