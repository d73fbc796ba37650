// Push payloads and deep links read into routes, without any screen.
#include "model/PushRoute.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Kind = model::PushRoute::Kind;

// Text that doesn't parse gives an empty object, which reads like the {} payload. A typing slip in
// a row that expects None would therefore go unnoticed.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(PushRouteTest, PayloadTypesAndTheirFields) {
    // The type may be a number or a text. A route word is translated to a screen's class name, and
    // a class name sent directly is refused. A missing id, an empty address or a missing or null
    // "zt_pid" turns a known type into None.
    const struct {
        const char* payload;
        Kind kind;
        const char* value;
    } cases[] = {
        {R"({"type":1,"vod_id":"1001"})", Kind::Title, "1001"},
        {R"({"type":"1","vod_id":1001})", Kind::Title, "1001"},
        {R"({"type":1})", Kind::None, ""},
        {R"({"type":2,"rout":"bindtel"})", Kind::Screen, "BindChangeTelDViewController"},
        {R"({"type":2,"rout":"usershare"})", Kind::Screen, "NewShareIndexViewController"},
        {R"({"type":2,"rout":"feedback"})", Kind::Screen, "PlayFeedBackViewController"},
        {R"({"type":2,"rout":"SettingViewController"})", Kind::None, ""},
        {R"({"type":13,"web_url":"https://a.example/"})", Kind::Browser, "https://a.example/"},
        {R"({"type":94,"web_url":"https://a.example/"})", Kind::BrowserWithUid,
         "https://a.example/"},
        {R"({"type":96,"web_url":"https://a.example/"})", Kind::PageWithUid, "https://a.example/"},
        {R"({"type":98,"web_url":""})", Kind::None, ""},
        {R"({"type":27,"web_url":"https://a.example/"})", Kind::FullScreenPage,
         "https://a.example/"},
        {R"({"type":21,"zt_type":"热门","zt_tag":7})", Kind::None, ""},
        {R"({"type":21,"zt_type":"热门","zt_tag":7,"zt_pid":null})", Kind::None, ""},
        {R"({"type":97})", Kind::None, ""},
        {R"({})", Kind::None, ""},
    };
    for (const auto& c : cases) {
        const model::PushRoute route = model::pushRouteFromPayload(json(c.payload));
        // The rows have no names, so the payload itself is printed to identify a failing one.
        EXPECT_EQ(route.kind, c.kind) << c.payload;
        EXPECT_EQ(route.value, QString::fromUtf8(c.value)) << c.payload;
    }
    const auto unknown = model::pushRouteFromPayload(json(R"({"type":2,"rout":"x"})"));
    EXPECT_FALSE(unknown.ignoredWhy.isEmpty()) << "an unknown route word is logged";

    // The same topic payload as in the table, now with a "zt_pid", which is what makes it a route.
    // The numeric tag 7 is kept as text.
    const auto topic =
        model::pushRouteFromPayload(json(R"({"type":21,"zt_type":"热门","zt_tag":7,"zt_pid":"2"})"));
    EXPECT_EQ(topic.kind, Kind::Topic);
    EXPECT_EQ(topic.topicType, QStringLiteral("热门"));
    EXPECT_EQ(topic.topicTag, QStringLiteral("7"));
    EXPECT_EQ(topic.topicPid, QStringLiteral("2"));
}

// The value runs from the equals sign to the next & or the end of the link. The name matches in
// either letter case, and %41 comes back as it stands, so a caller that wants plain text has to
// decode it.
TEST(PushRouteTest, LinkParameterIsMatchedLiterallyAndNotDecoded) {
    EXPECT_EQ(model::linkParameter("vodId", "qevideo://video?vodId=12&x=1"), "12");
    EXPECT_EQ(model::linkParameter("vodId", "x?VODID=8&y"), "8");
    EXPECT_EQ(model::linkParameter("vodId", "?vodId=%41"), "%41");
    // The name must follow a ? or an &, so a longer name that merely ends in "vodId" doesn't
    // match.
    EXPECT_EQ(model::linkParameter("vodId", "xvodId=5"), "");
    // A name with pattern characters is taken as text, not as a pattern.
    EXPECT_EQ(model::linkParameter("a.b(", "?a.b(=3"), "3");
    // As a pattern, the dot would match the x; taken literally, it finds nothing and the result is
    // empty.
    EXPECT_EQ(model::linkParameter("a.b", "?axb=3"), "");
}

} // namespace
