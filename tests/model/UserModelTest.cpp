// The signed-in user's record: write-through to the settings, the token pair in the secret
// store only, the refresh from a reply, copies, restarts, and the user cards.
#include "model/UserModel.h"
#include "model/MediaUserModel.h"

#include "kit/core/Json.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"

#include <gtest/gtest.h>

#include <QFile>

using model::MediaUserModel;
using model::UserModel;

namespace {

// Settings, the secret store and the current record are shared by the whole process, so the
// fixture clears them before and after each test. Without that, a value persisted by one test
// would be restored by the next, and the checks that a key is absent would depend on test order.
class UserModelTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The settings are emptied completely, but the secret store loses just the two named entries;
    // a test that stores a secret under another name has to add its removal here. Clearing the
    // current record matters as well, because it keeps its values in memory after the stores are
    // emptied.
    static void reset() {
        kit::Settings::standard().removeAll();
        kit::SecretStore::standard().remove(UserModel::secretService(), "usertoken");
        kit::SecretStore::standard().remove(UserModel::secretService(), "usertoken_id");
        UserModel::setCurrent(nullptr);
    }
    // A file that cannot be opened yields an empty array, in which a search for a token finds
    // nothing.
    static QByteArray fileText(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(UserModelTest, StartingValuesWriteNothing) {
    // The record is built directly rather than through current(), so nothing but the constructor
    // can have set these values.
    UserModel u;
    EXPECT_TRUE(u.token().isNull());
    EXPECT_TRUE(u.countryCode().isNull());
    EXPECT_TRUE(u.vipTime().isNull());
    EXPECT_EQ(u.userName(), "");
    // Qt compares a null string equal to "", so the check above accepts either. This one pins down
    // that the name starts empty but not null, while the token, country code and VIP time start
    // null.
    EXPECT_FALSE(u.userName().isNull());
    EXPECT_TRUE(u.isVip());
    EXPECT_TRUE(u.isCelluar());
    EXPECT_EQ(u.shareSucCount(), "0");
    EXPECT_EQ(u.shareTotalCount(), "0");
    // The flag already reads true, yet its key is absent: starting values do not go through the
    // write that the setter performs.
    EXPECT_FALSE(kit::Settings::standard().contains("isCellularDown"));
    EXPECT_FALSE(kit::Settings::standard().contains("user_name"));
}

TEST_F(UserModelTest, PersistedFieldsSurviveRestartTokenOnlyInSecretStore) {
    const QString token = "tok-SECRET-123";
    {
        // The inner block drops the test's own pointer to the record before the restart is
        // simulated.
        auto u = UserModel::current();
        u->setToken(token);
        u->setToken_id("u-77");
        u->setUserName("小明");
        u->setCountryCode("86");
        u->setTel("13800000000");
        u->setEmail("a@b.c");
        u->setIsCelluar(false);
        u->setIntegral("5"); // not persisted
    }
    // The flag is stored as text, not as a boolean: false becomes "1111" and true becomes "2222".
    EXPECT_EQ(kit::Settings::standard().string("isCellularDown"), "1111");
    EXPECT_FALSE(kit::Settings::standard().contains("usertoken"));
    EXPECT_FALSE(kit::Settings::standard().contains("usertoken_id"));
    // The raw file is searched as well as the keys, which would also catch the token written under
    // some other name.
    EXPECT_FALSE(fileText(kit::Settings::standard().filePath()).contains(token.toUtf8()));
    EXPECT_TRUE(fileText(kit::SecretStore::standard().filePath()).contains(token.toUtf8()));

    // A restart: both stores read from their files again, a fresh record restores.
    kit::Settings::reloadStandard();
    kit::SecretStore::reloadStandard();
    // With the shared record still in place, its in-memory values would satisfy the checks below
    // even if nothing had been read from the files.
    UserModel::setCurrent(nullptr);
    auto u = UserModel::current();
    // A new record has to be asked to restore; getting it from current() is followed by this
    // explicit call wherever stored values are expected.
    u->restorePersistedFields();
    EXPECT_EQ(u->token(), token);
    EXPECT_EQ(u->token_id(), "u-77");
    EXPECT_EQ(u->userName(), "小明");
    EXPECT_EQ(u->countryCode(), "86");
    EXPECT_EQ(u->tel(), "13800000000");
    EXPECT_EQ(u->email(), "a@b.c");
    // The "5" set before the restart is gone, as this field has no stored copy.
    EXPECT_EQ(u->integral(), "");
    // A new record starts with the flag true, so this shows that restoring does not overwrite the
    // stored false with that starting value.
    EXPECT_EQ(kit::Settings::standard().string("isCellularDown"), "1111");

    u->setIsCelluar(true);
    EXPECT_EQ(kit::Settings::standard().string("isCellularDown"), "2222");
    u->setEmail(QString()); // no value removes the key
    EXPECT_FALSE(kit::Settings::standard().contains("user_email"));
    // A null token removes the stored secret, just as a null email removes its settings key.
    u->setToken(QString());
    EXPECT_FALSE(kit::SecretStore::standard().get(UserModel::secretService(), "usertoken"));
}

TEST_F(UserModelTest, TokenLeftInPlainSettingsMovesToSecretStore) {
    // The pair is planted in the plain settings under the same key names that the secret store
    // uses.
    kit::Settings::standard().setValue("usertoken", QString("old-token"));
    kit::Settings::standard().setValue("usertoken_id", QString("old-id"));
    auto u = UserModel::current();
    u->restorePersistedFields();
    EXPECT_EQ(u->token(), "old-token");
    EXPECT_EQ(u->token_id(), "old-id");
    // The move has two halves: the record and the secret store receive the value, and the plain
    // copy is deleted so that the token does not remain readable in the settings file.
    EXPECT_FALSE(kit::Settings::standard().contains("usertoken"));
    EXPECT_FALSE(kit::Settings::standard().contains("usertoken_id"));
    EXPECT_EQ(kit::SecretStore::standard().get(UserModel::secretService(), "usertoken"),
              QString("old-token"));
}

TEST_F(UserModelTest, InitWithDicFillsSharedRecordAndNotifiesOnce) {
    auto shared = UserModel::current();
    shared->setToken("t");
    int notices = 0;
    // The callback captures a local counter by reference, so the observer has to be removed before
    // this test returns.
    kit::NotificationCenter::defaultCenter().addObserver(this, "userinfoUpdate",
                                                         [&] { ++notices; });
    // The reply mixes numbers and text on purpose, and each field converts to its own type:
    // country_code 86 is stored as "86", share_num 3 becomes "3", and collect_num "12" becomes the
    // number 12.
    auto result =
        UserModel::initWithDic(kit::json::parse(R"({"username": "Li", "vip_time": "2030-01-01",
        "pic": "http://p/a.png", "country_code": 86, "mobile": "139", "share_num": 3,
        "total_num": "10", "collect_num": "12", "follow_num": 4, "share_url": "http://s/x"})")
                                   .toObject());
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    // The shared record is filled in place, so code already holding a pointer to it sees the new
    // values.
    EXPECT_EQ(result.get(), shared.get());
    EXPECT_EQ(UserModel::current().get(), shared.get());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(shared->userName(), "Li");
    EXPECT_EQ(shared->vipTime(), "2030-01-01");
    EXPECT_EQ(shared->head_portrait(), "http://p/a.png");
    // The reply has no email. The field then holds the literal text "(null)", which is persisted
    // too, whereas a missing count reads as 0.
    EXPECT_EQ(shared->email(), "(null)");
    EXPECT_EQ(kit::Settings::standard().string("user_email"), "(null)");
    EXPECT_EQ(kit::Settings::standard().string("user_countrycode"), "86");
    EXPECT_EQ(shared->shareSucCount(), "3");
    EXPECT_EQ(shared->shareTotalCount(), "10");
    EXPECT_EQ(shared->collectCount(), 12u);
    EXPECT_EQ(shared->followCount(), 4u);
    EXPECT_EQ(shared->uploadMediaCount(), 0u);
    EXPECT_EQ(shared->shareURL(), "http://s/x");
    EXPECT_TRUE(shared->isVip());
    // The reply carries no token, and the one set earlier stays.
    EXPECT_EQ(shared->token(), "t");
}

TEST_F(UserModelTest, CopyLeavesTokenPairAndRewritesPersistedKeys) {
    auto src = UserModel::current();
    src->setToken("secret-token");
    src->setToken_id("id-1");
    src->setCountryCode("44");
    src->setVipTime("2030");
    src->setUserName("N");
    src->setEmail("e@x");
    src->setIsCelluar(false);
    src->setShareURL("http://s");
    src->setCollectCount(7);
    // Removing the key first means that its presence after copy() can come only from the copy's
    // own write.
    kit::Settings::standard().remove("user_name");

    auto c = src->copy();
    EXPECT_NE(c.get(), src.get());
    // These four fields stay at their starting null values in the copy, so a copy cannot stand in
    // for the signed-in record.
    EXPECT_TRUE(c->token().isNull());
    EXPECT_TRUE(c->token_id().isNull());
    EXPECT_TRUE(c->countryCode().isNull());
    EXPECT_TRUE(c->vipTime().isNull());
    EXPECT_EQ(c->userName(), "N");
    EXPECT_EQ(c->email(), "e@x");
    EXPECT_FALSE(c->isCelluar());
    EXPECT_EQ(c->shareURL(), "http://s");
    EXPECT_EQ(c->collectCount(), 7u);
    EXPECT_EQ(kit::Settings::standard().string("user_name"), "N"); // written again by the copy
    // The copy does not touch the stored token pair.
    EXPECT_EQ(kit::SecretStore::standard().get(UserModel::secretService(), "usertoken"),
              QString("secret-token"));
}

TEST_F(UserModelTest, DescriptionNeverShowsTokenOrPhone) {
    UserModel u;
    u.setUserName("Wang");
    u.setToken("very-secret-token");
    u.setTel("13812341234");
    const QString d = u.description();
    EXPECT_TRUE(d.contains("Wang"));
    EXPECT_FALSE(d.contains("very-secret-token"));
    // The name and the masked phone number follow the dashes on lines of their own; 13812341234
    // appears as 138****1234.
    EXPECT_TRUE(d.startsWith("\n--------Wang\n138****1234\n"));
    EXPECT_FALSE(d.contains("13812341234"));
}

TEST_F(UserModelTest, MaskedTel) {
    struct Case {
        const char* name;
        const char* tel;
        const char* shown;
    };
    // The first three characters stay, the fourth to seventh become four stars, and the rest
    // follows. For 13812341234 this gives 138, ****, 1234; replacing by value would hide both runs
    // of 1234. A shorter tail still gets four stars, so 1234 gives 123****, and with three
    // characters or fewer nothing is masked.
    const Case cases[] = {
        {"eleven digits", "13912345678", "139****5678"},
        {"the masked run repeats later: only the fourth to seventh go", "13812341234",
         "138****1234"},
        {"seven characters", "1234567", "123****"},
        {"six characters", "123456", "123****"},
        {"four characters", "1234", "123****"},
        {"three characters", "123", "123"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserModel::maskedTel(c.tel).toStdString(), c.shown) << c.name;
}

TEST_F(UserModelTest, CardsAndIsSelf) {
    // The user id is the number 77 here while the token id is text, so the comparison has to work
    // on the converted value.
    const QJsonObject dic = kit::json::parse(R"({"user_id": 77, "user_type": 2, "username": "U",
        "zan_num": 5, "pic": "p", "follow_num": "6", "fans_num": 7, "total": 2, "is_follow": 1,
        "follow_id": 301, "is_zan": "0", "zan_id": null,
        "list": [{"vod_name": "A", "vod_id": 1}, {"vod_name": "B", "vod_id": 2}]})")
                                .toObject();

    struct Case {
        const char* name;
        const char* tokenId; // nullptr: none known
        bool isSelf;
    };
    const Case cases[] = {{"same id as text", "77", true},
                          {"another id", "78", false},
                          {"no token id", nullptr, false},
                          {"empty token id", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a new shared record keeps the previous row's token id out of the "no token
        // id" case.
        UserModel::setCurrent(nullptr);
        if (c.tokenId)
            UserModel::current()->setToken_id(c.tokenId);
        // isSelf is worked out while the card is built, from the token id current at that moment.
        EXPECT_EQ(MediaUserModel::initWithDic(dic)->isSelf, c.isSelf);
    }

    auto card = MediaUserModel::initWithDic(dic);
    EXPECT_EQ(card->userId, "77");
    EXPECT_EQ(card->userType, "2");
    EXPECT_EQ(card->zanNum, "5");
    EXPECT_EQ(card->followNum, "6");
    EXPECT_TRUE(card->isFollow);
    EXPECT_EQ(card->followId, "301");
    // The flag accepts numbers and text: 1 reads as true and "0" as false, although "0" is a
    // non-empty string.
    EXPECT_FALSE(card->isZan);
    // JSON null becomes a null string rather than "" or "0", so a missing star id can be told from
    // a real one.
    EXPECT_TRUE(card->zanId.isNull());
    ASSERT_EQ(card->uploadMedias.size(), 2u);
    EXPECT_TRUE(card->uploadMedias[0]->isMediaUserCardInfo);
    // Both builders read the same object; they differ in the flag they put on the listed media,
    // false here and true for the card.
    auto page = MediaUserModel::initVcWithDic(dic);
    EXPECT_FALSE(page->uploadMedias[1]->isMediaUserCardInfo);
    EXPECT_EQ(page->uploadMedias[1]->vod_name, "B");

    // The last case left an empty token id, and this object has no user id. Two absent ids must
    // not count as the same user.
    auto empty = MediaUserModel::initWithDic({});
    EXPECT_TRUE(empty->uploadMedias.empty());
    EXPECT_FALSE(empty->isSelf);
}

} // namespace
