// What a device on the LAN may send: a description or an action reply without end is cut at
// its bound, through the real browser and connection against fake devices on the test link.
#include "CastTestNet.h"
#include "FakeDevices.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/cast/UpnpTransferGuard.h"
#include "kit/core/Settings.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace kit;
using cast_test::FakeDevices;
using cast_test::Recorder;
using cast_test::spinUntil;

namespace {

constexpr std::int64_t kMaxGrowth = 100 << 20;
// What may still be on its way when the cut comes: the bound, the kernel's buffers on both
// ends and one write of the fake.
constexpr std::uint64_t kMaxWritten = 16 << 20;

class UpnpTransferGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (cast_test::netInterface().isEmpty())
            GTEST_SKIP() << "needs the test network namespace: run through "
                            "tests/support/cast-netns.sh as root";
        Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                      QJsonArray{cast_test::netInterface()});
        browser.setDelegate(&rec);
        connection.setDelegate(&rec);
    }
    void TearDown() override {
        browser.stopSearch();
        Settings::standard().remove(QStringLiteral("cast.interfaces"));
    }

    Recorder rec;
    UpnpCastBrowser browser;
    UpnpCastConnection connection;
};

TEST_F(UpnpTransferGuardTest, AnEndlessDescriptionOnAKeptConnectionIsCut) {
    // Announced one after the other from one server: the last description comes on a
    // connection an earlier one was fetched on. (A busy machine can fetch the first two at once,
    // on two connections; the third then still comes on one of them.)
    FakeDevices::Options options;
    options.count = 3;
    options.endlessDescription = 2;
    options.announceEveryMs = 1500;
    FakeDevices devices(options);
    ASSERT_TRUE(devices.started());
    cast_test::PeakGrowth peak;
    browser.startSearch();
    EXPECT_TRUE(spinUntil(
        [&] {
            return rec.named(FakeDevices::nameOf(0)) && rec.named(FakeDevices::nameOf(1)) &&
                   devices.endlessCut() > 0;
        },
        10000))
        << "listed " << rec.found.size() << ", endless answers cut " << devices.endlessCut();
    EXPECT_GT(devices.endlessOnKeptConnections(), 0)
        << "connections " << devices.connectionsAccepted();
    EXPECT_EQ(rec.named(FakeDevices::nameOf(2)), nullptr);
    EXPECT_LT(devices.mostEndlessBytes(), kMaxWritten);
    EXPECT_LT(peak.bytes(), kMaxGrowth);
}

TEST_F(UpnpTransferGuardTest, AStalledDescriptionIsCutAfterFiveSeconds) {
    FakeDevices::Options options;
    options.stalledDescription = 0;
    FakeDevices devices(options);
    ASSERT_TRUE(devices.started());
    testsupport::ScopedVirtualClock clock;
    browser.startSearch();
    ASSERT_TRUE(spinUntil([&] { return devices.descriptionsServed() == 1; }, 10000));
    clock.clock.advance(upnp::TransferGuard::kMaxGetMs - 100);
    // A fixed window: it proves the description is not cut before its bound.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(devices.endlessCut(), 0);
    clock.clock.advance(200);
    EXPECT_TRUE(spinUntil([&] { return devices.endlessCut() == 1; }, 15000));
    EXPECT_TRUE(rec.found.empty());
}

TEST_F(UpnpTransferGuardTest, AnEndlessActionReplyIsCut) {
    FakeDevices::Options options;
    options.endlessReplies = true;
    FakeDevices devices(options);
    ASSERT_TRUE(devices.started());
    browser.startSearch();
    ASSERT_TRUE(spinUntil([&] { return rec.named(FakeDevices::nameOf(0)) != nullptr; }, 10000));
    cast_test::PeakGrowth peak;
    connection.setReceiver(rec.named(FakeDevices::nameOf(0)));
    connection.connect();
    EXPECT_TRUE(spinUntil(
        [&] { return !rec.connectionErrors.isEmpty() && devices.endlessCut() > 0; }, 15000));
    EXPECT_EQ(rec.connected, 0);
    EXPECT_EQ(devices.actionsAnswered(), 1);
    EXPECT_LT(devices.mostEndlessBytes(), kMaxWritten);
    EXPECT_LT(peak.bytes(), kMaxGrowth);
}

} // namespace
