// The platform service stand-ins: the slot that chooses an implementation, and what the local
// implementations answer on this platform.
#include "kit/core/DispatchQueue.h"
#include "kit/services/AnalyticsService.h"
#include "kit/services/CellularData.h"
#include "kit/services/DeviceIdentity.h"
#include "kit/services/InstallAttribution.h"
#include "kit/services/PushService.h"
#include "kit/services/RecordingAnalyticsService.h"
#include "kit/services/RecordingInstallAttribution.h"
#include "kit/services/RecordingPushService.h"
#include "kit/services/WeChatService.h"

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

void drainMainQueue() {
    QCoreApplication::processEvents();
}

TEST(ServiceSlot, InstalledServiceReplacesTheLocalOneUntilRemoved) {
    auto recording = std::make_shared<kit::RecordingAnalyticsService>();
    kit::AnalyticsService::install(recording);
    kit::AnalyticsService::shared().beginLogPageView("HomeViewController");
    kit::AnalyticsService::shared().endLogPageView("HomeViewController");
    EXPECT_EQ(recording->log(),
              QStringList({"begin:HomeViewController", "end:HomeViewController"}));

    kit::AnalyticsService::install(nullptr);
    EXPECT_EQ(dynamic_cast<kit::RecordingAnalyticsService*>(&kit::AnalyticsService::shared()),
              nullptr);
}

TEST(LocalServices, AnswerAsAMachineWithoutPushMessengerOrCellularRestriction) {
    // Attribution: empty parameters, delivered later on the main queue.
    bool delivered = false;
    kit::InstallParams received{QJsonObject{{"x", 1}}, "x"};
    kit::InstallAttribution::shared().getInstallParams([&](const kit::InstallParams& p) {
        EXPECT_TRUE(kit::isMainThread());
        received = p;
        delivered = true;
    });
    EXPECT_FALSE(delivered);
    drainMainQueue();
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(received.data.isEmpty());
    EXPECT_TRUE(received.channelCode.isEmpty());

    // Push: never granted.
    int answers = 0;
    kit::PushService::shared().requestAuthorization([&](bool granted) {
        EXPECT_FALSE(granted);
        ++answers;
    });
    drainMainQueue();
    EXPECT_EQ(answers, 1);

    // WeChat: registration is kept, but the messenger is absent and claims no link.
    EXPECT_TRUE(kit::WeChatService::shared().registerApp("wx-id", "https://example.invalid/"));
    EXPECT_FALSE(kit::WeChatService::shared().isInstalled());
    EXPECT_FALSE(
        kit::WeChatService::shared().handleUniversalLink(QUrl("https://example.invalid/a")));

    // Cellular data: reported not restricted as soon as a handler is set.
    std::vector<kit::CellularRestriction> states;
    kit::CellularData::shared().setRestrictionHandler(
        [&](kit::CellularRestriction s) { states.push_back(s); });
    EXPECT_EQ(states, std::vector{kit::CellularRestriction::NotRestricted});
}

TEST(LocalServices, ProviderIdentifierIsAStableUpperCaseUuid) {
    QString id = kit::LocalDeviceIdentity().providerIdentifier();
    EXPECT_FALSE(QUuid::fromString(id).isNull()) << id.toStdString();
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id, kit::LocalDeviceIdentity().providerIdentifier());
}

TEST(RecordingServices, PushDeliversTheSimulatedNoticesToTheirHandlers) {
    kit::RecordingPushService push;
    QJsonObject message, opened;
    push.setCustomMessageHandler([&](const QJsonObject& info) { message = info; });
    push.setNotificationOpenedHandler([&](const QJsonObject& info) { opened = info; });
    push.simulateCustomMessage({{"content", "hello"}});
    push.simulateNotificationOpened({{"type", 1}, {"vod_id", "9"}});
    EXPECT_EQ(message.value("content").toString(), "hello");
    EXPECT_EQ(opened.value("vod_id").toString(), "9");

    kit::RecordingInstallAttribution attribution;
    attribution.deferred = true;
    attribution.params.channelCode = "A";
    QString channel;
    attribution.getInstallParams([&](const kit::InstallParams& p) { channel = p.channelCode; });
    EXPECT_TRUE(channel.isEmpty());
    attribution.deliverPending();
    EXPECT_EQ(channel, "A");
}

} // namespace
