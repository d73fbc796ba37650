// The advertising records: the target address's user parameter, the kind by "play_ad_type",
// presence, the bottom windows, and storing a reply on the controller.
#include "app/VazAvaVud.h"
#include "model/UserModel.h"
#include "promo/MediaAdModel.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The records depend on two pieces of global state: the current user, whose token becomes the
// "uid" parameter, and the application object that holds stored replies. Both are set afresh
// before each test and replaced afterwards, so no test sees another's token or flags. The tests
// feed small JSON entries to PlayAdvertising or MediaAdModel and compare the results with tables
// of cases.
class MediaAdModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        VazAvaVud::resetForTesting();
        auto user = std::make_shared<model::UserModel>();
        user->setToken_id(QStringLiteral("T42"));
        model::UserModel::setCurrent(user);
    }
    void TearDown() override {
        // A blank user takes over, so that T42 does not leak into tests that run later in the same
        // process.
        model::UserModel::setCurrent(std::make_shared<model::UserModel>());
        VazAvaVud::resetForTesting();
    }
};

// The parameter is added while reading and the stored address stays as it was. If the getter wrote
// its result back, the second read would carry "uid" twice. The separator is "?" for an address
// without a query and "&" for one that has it, and an empty address still gets the parameter.
TEST_F(MediaAdModelTest, TargetCarriesExactlyOneUserParameterOnEveryRead) {
    struct Case {
        const char* name;
        QString stored;
        QString read;
    } cases[] = {
        {"no query", "http://a.example/p", "http://a.example/p?uid=T42"},
        {"with query", "http://a.example/p?x=1", "http://a.example/p?x=1&uid=T42"},
        {"empty", "", "?uid=T42"},
    };
    for (const Case& c : cases) {
        MediaAdModel m;
        m.setAdUrl(c.stored);
        EXPECT_EQ(m.adUrl(), c.read) << c.name;
        EXPECT_EQ(m.adUrl(), c.read) << c.name << " (second read)";
        EXPECT_EQ(m.storedAdUrl(), c.stored) << c.name;
    }
}

// Only the value 1, as number or text, makes a video; every other value in the table gives a
// picture. Presence is a separate question: the number 0 counts as present, while an empty text or
// a missing key does not. The model can be built either way.
TEST_F(MediaAdModelTest, PreRollKindFollowsPlayAdTypeAndPresenceNeedsText) {
    struct Case {
        const char* name;
        QJsonValue type;
        bool present;
        std::int64_t kind;
    } cases[] = {
        {"number 1", 1, true, MediaAdModel::FullVideo},
        {"text 1", "1", true, MediaAdModel::FullVideo},
        {"number 0", 0, true, MediaAdModel::FullImage},
        {"text 2", "2", true, MediaAdModel::FullImage},
        {"other text", "video", true, MediaAdModel::FullImage},
        {"empty text", "", false, MediaAdModel::FullImage},
        {"absent", QJsonValue(QJsonValue::Undefined), false, MediaAdModel::FullImage},
    };
    for (const Case& c : cases) {
        QJsonObject entry{{"id", "7"},
                          {"play_ad_url", "http://m.example/a"},
                          {"play_ad_web", "http://w.example"},
                          {"play_ad_show", "2"}};
        // The key is left out altogether for the "absent" case, which is what an entry without the
        // field looks like.
        if (!c.type.isUndefined())
            entry.insert("play_ad_type", c.type);
        EXPECT_EQ(PlayAdvertising::entryPresent(entry), c.present) << c.name;
        const MediaAdModel m = PlayAdvertising::modelFromEntry(entry, MediaAdModel::FullImage);
        EXPECT_EQ(m.adType(), c.kind) << c.name;
        const bool video = c.kind == MediaAdModel::FullVideo;
        // The one address "play_ad_url" goes into the video or the picture field according to the
        // kind, and the other field must stay empty.
        EXPECT_EQ(m.adVedioUrl(), video ? "http://m.example/a" : "") << c.name;
        EXPECT_EQ(m.adImageUrl(), video ? "" : "http://m.example/a") << c.name;
        EXPECT_EQ(m.adId(), "7");
        // The entry holds the text "2", so this also checks that numeric text is read as a number.
        EXPECT_EQ(m.adUrlType(), 2);
    }
    // The pause and bottom records keep their kind whatever the type says.
    const QJsonObject entry{{"play_ad_type", "1"}, {"play_ad_url", "p.png"}, {"play_ad_show", 1}};
    // The type "1" would turn a pre-roll into a video, but the Pause kind passed in wins. The
    // plain 2 also pins that kind's numeric value.
    EXPECT_EQ(PlayAdvertising::modelFromEntry(entry, MediaAdModel::Pause).adType(), 2);
    EXPECT_EQ(PlayAdvertising::modelFromEntry(entry, MediaAdModel::Bottom).adImageUrl(), "p.png");
}

// A window includes its first second and excludes its last: 10 to 20 covers 10 and 19 but not 20.
// The second window gives its bounds as text and must behave the same. Each case is tried on both
// windows, which also proves that their order is kept.
TEST_F(MediaAdModelTest, WindowsCoverTheirSecondsInOrder) {
    const QJsonObject entry{{"ad_time", QJsonArray{QJsonObject{{"begin", 10}, {"end", 20}},
                                                   QJsonObject{{"begin", "60"}, {"end", "75"}}}}};
    const auto windows = PlayAdvertising::windowsFromEntry(entry);
    ASSERT_EQ(windows.size(), 2u);
    struct Case {
        std::int64_t second;
        bool first, second_;
    } cases[] = {{9, false, false},  {10, true, false}, {19, true, false}, {20, false, false},
                 {59, false, false}, {60, false, true}, {74, false, true}, {75, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(windows[0].covers(c.second), c.first) << c.second;
        EXPECT_EQ(windows[1].covers(c.second), c.second_) << c.second;
    }
    // An entry without "ad_time" gives an empty list rather than an error.
    EXPECT_TRUE(PlayAdvertising::windowsFromEntry(QJsonObject{}).empty());
}

// Flags and entries are stored independently. The "ztData" entry has an empty type, so its flag is
// false, yet its record can still be read back with id 2. An array in place of an object counts as
// no advertisement.
TEST_F(MediaAdModelTest, StoringAReplyKeepsEntriesAndFlags) {
    PlayAdvertising::store(QJsonObject{
        {"ptData", QJsonObject{{"play_ad_type", "0"}, {"id", "1"}}},
        {"ztData", QJsonObject{{"play_ad_type", ""}, {"id", "2"}}},
        {"cardData", QJsonArray{}}, // the backend's "nothing" shape
    });
    // This is the shared object that SetUp() reset, so the flags seen here come from the store()
    // call alone.
    VazAvaVud& app = VazAvaVud::defaultObj();
    EXPECT_TRUE(app.hasFullAd());
    EXPECT_FALSE(app.hasCenterAd());
    EXPECT_FALSE(app.hasBottomAd());
    EXPECT_EQ(app.fullAdData().value("id").toString(), "1");
    EXPECT_EQ(app.centerAdData().value("id").toString(), "2");
}

} // namespace
