// The latest-version reply: which replies ask for the new-version overlay.
#include "TestHooks.h"

#include "kit/services/AnalyticsService.h"
#include "util/Tools.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject reply(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(ToolsVersionCheck, OverlayOnlyForANewerVersion) {
    struct Case {
        const char* name;
        const char* reply;
        bool overlay;
    } cases[] = {
        {"dotted newer version (1.4.0 is newer than 1.3.9)",
         R"({"code":200,"data":{"iOS":{"versions":"1.4.0","url":"u"}}})", true},
        {"newer version code", R"({"code":"200","data":{"iOS":{"versions":"14001"}}})", true},
        {"same version code", R"({"code":200,"data":{"iOS":{"versions":"13903"}}})", false},
        {"older dotted version", R"({"code":200,"data":{"iOS":{"versions":"1.3.8"}}})", false},
        {"versions as a number", R"({"code":200,"data":{"iOS":{"versions":14001}}})", true},
        {"code other than 200", R"({"code":400,"data":{"iOS":{"versions":"9.9.9"}}})", false},
        {"no iOS dictionary", R"({"code":200,"data":{}})", false},
    };
    for (const auto& c : cases) {
        ScopedTestHooks hooks;
        EXPECT_EQ(Tools::handleLatestVersionReply(reply(c.reply)), c.overlay) << c.name;
        ASSERT_EQ(hooks->versionAlerts.size(), c.overlay ? 1u : 0u) << c.name;
        if (c.overlay) {
            EXPECT_EQ(hooks->versionAlerts[0],
                      reply(c.reply).value("data").toObject().value("iOS").toObject());
        }
    }
}

TEST(ToolsText, ForwardedTextHelpers) {
    EXPECT_EQ(Tools::getNumberFromStr("第12集"), "12");
    EXPECT_EQ(Tools::getNumberFromStr("预告"), "");
    EXPECT_EQ(Tools::unEncodeing("\\u4f60\\u597d A").value_or("?"), "你好 A");
    EXPECT_EQ(Tools::unEncodeing("\\u4f6").value_or("?"), "\\u4f6"); // a short escape stays
}

TEST(ToolsAnalytics, EventWithAndWithoutLabel) {
    struct Recorder : kit::LocalAnalyticsService {
        void event(const QString& id, const QJsonObject& attributes) override {
            events.emplace_back(id, attributes);
        }
        std::vector<std::pair<QString, QJsonObject>> events;
    };
    auto recorder = std::make_shared<Recorder>();
    kit::AnalyticsService::install(recorder);
    Tools::setEventWithId("share_click");
    Tools::setEventWithId("play", "第1集");
    kit::AnalyticsService::install(nullptr);
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].first, "share_click");
    EXPECT_TRUE(recorder->events[0].second.isEmpty());
    EXPECT_EQ(recorder->events[1].second, (QJsonObject{{"label", "第1集"}}));
}

} // namespace
