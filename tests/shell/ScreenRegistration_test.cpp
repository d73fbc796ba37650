// The start-up registration: built screens come from the feature tables, the rest stay stand-ins.
#include "shell/ScreenRegistration.h"

#include "app/EventViewController.h"
#include "app/ScreenFactory.h"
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
