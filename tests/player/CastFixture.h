// The fixture of the casting tests: the player fixture (loopback playlists, play key and
// referer, virtual clock, key window) with the scripted casting sender installed in the glue,
// receivers by name, and a delegate that records every report the glue sends.
#pragma once

#include "PlayerFixture.h"

#include "kit/cast/FakeCastSender.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/ProgressHud.h"
#include "player/LBLinkManager.h"
#include "util/Tools.h"

namespace playertest {

class RecordingLinkDelegate : public LBLinkManagerDelegate {
public:
    void linkManagerSearchServices(const std::vector<kit::CastReceiverPtr>& found) override {
        QStringList names;
        for (const auto& r : found)
            names << r->displayName();
        calls << "found " + names.join(',');
    }
    void linkManagerLinkSuccess(const QString& name) override {
        calls << "linked " + name;
        if (onLinked)
            onLinked();
    }
    void linkManagerPlayOnError(const kit::CastError& e) override { calls << "error " + e.text; }
    void linkManagPlayStatus(unsigned status) override {
        calls << QStringLiteral("status %1").arg(status);
    }
    void linkManagerPlayProgressInfo(const kit::CastProgress& p) override {
        calls << QStringLiteral("progress %1/%2").arg(p.currentTime).arg(p.duration);
    }
    QStringList calls;
    std::function<void()> onLinked;
};

class CastTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        sender = std::make_shared<kit::FakeCastSender>();
        LBLinkManager::installSender(sender);
    }
    void TearDown() override {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        kit::ui::ProgressHud::dismiss();
        LBLinkManager::installSender(nullptr);
        PlayerTest::TearDown();
    }

    static LBLinkManager& glue() { return LBLinkManager::manager(); }
    static kit::CastReceiverPtr receiver(const QString& name) {
        return std::make_shared<kit::FakeCastReceiver>(name);
    }
    // Connects the glue to a receiver called `name` and waits for the item it casts.
    void connectTo(const QString& name = QStringLiteral("客厅电视")) {
        glue().connectionLBLinkWithService(receiver(name));
        sender->connection->reportConnected();
        const std::size_t before = sender->player ? sender->player->items.size() : 0;
        ASSERT_TRUE(
            waitFor([&] { return sender->player && sender->player->items.size() > before; }));
    }
    std::vector<kit::CastItem>& items() { return sender->player->items; }
    // Lets every playlist request end, so that a dropped one would have shown by now.
    void settleRequests() {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        QCoreApplication::processEvents();
    }

    std::shared_ptr<kit::FakeCastSender> sender;
};

} // namespace playertest
