// The system volume: clamping, the level handed to observers on the main thread, the volume
// keys, and the local level kept in the settings.
#include "kit/core/DispatchQueue.h"
#include "kit/core/Settings.h"
#include "kit/services/RecordingSystemVolume.h"
#include "kit/services/SystemVolume.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace {

TEST(SystemVolume, ClampsAndHandsEachChangeWithItsLevel) {
    kit::RecordingSystemVolume volume(0.5);
    std::vector<double> seen;
    volume.addObserver(&seen, [&](double v) { seen.push_back(v); });
    struct Case {
        double set;
        double level;
    } cases[] = {{0.75, 0.75}, {1.5, 1.0}, {1.0, 1.0}, {-2, 0.0}, {std::nan(""), 0.0}};
    for (const auto& c : cases) {
        volume.setVolume(c.set);
        EXPECT_DOUBLE_EQ(volume.volume(), c.level) << c.set;
    }
    EXPECT_EQ(seen, (std::vector<double>{0.75, 1.0, 0.0})); // unchanged levels are not told
    volume.removeObserver(&seen);
    volume.setVolume(0.3);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(volume.observerCount(), 0);
}

TEST(SystemVolume, AChangeFromAnotherThreadReachesObserversOnTheMainThread) {
    kit::RecordingSystemVolume volume(0.2);
    std::promise<void> delivered;
    bool onMain = false;
    volume.addObserver(&volume, [&](double v) {
        onMain = kit::isMainThread();
        EXPECT_DOUBLE_EQ(v, 0.9);
        delivered.set_value();
    });
    std::thread([&] { volume.setVolume(0.9); }).join();
    auto done = delivered.get_future();
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(onMain);
}

TEST(SystemVolume, VolumeKeysStepBySixteenths) {
    kit::RecordingSystemVolume volume(0.5);
    EXPECT_TRUE(volume.handleKey(Qt::Key_VolumeUp, 0));
    EXPECT_DOUBLE_EQ(volume.volume(), 0.5 + 1.0 / 16);
    EXPECT_TRUE(volume.handleKey(Qt::Key_Minus, Qt::ControlModifier));
    EXPECT_TRUE(volume.handleKey(Qt::Key_VolumeDown, 0));
    EXPECT_DOUBLE_EQ(volume.volume(), 0.5 - 1.0 / 16);
    EXPECT_TRUE(volume.handleKey(Qt::Key_Equal, Qt::ControlModifier));
    EXPECT_TRUE(volume.handleKey(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_DOUBLE_EQ(volume.volume(), 0.5 + 1.0 / 16);
    EXPECT_FALSE(volume.handleKey(Qt::Key_Minus, 0)); // without Ctrl it is text
    // Ctrl and the arrows turn the device; they are not volume keys.
    EXPECT_FALSE(volume.handleKey(Qt::Key_Up, Qt::ControlModifier));
    EXPECT_FALSE(volume.handleKey(Qt::Key_Down, Qt::ControlModifier));
    EXPECT_EQ(volume.sets.size(), 5u);
}

TEST(SystemVolume, TheLocalLevelIsKeptInTheSettings) {
    kit::Settings::standard().setValue(QStringLiteral("media.volume"), 0.25);
    kit::LocalSystemVolume volume;
    EXPECT_DOUBLE_EQ(volume.volume(), 0.25);
    volume.setVolume(0.6);
    EXPECT_DOUBLE_EQ(kit::Settings::standard().number(QStringLiteral("media.volume")), 0.6);
}

} // namespace
