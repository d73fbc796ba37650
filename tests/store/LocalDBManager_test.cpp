// Search history, the picked picture, login and sign-out, and the cache chores.
#include "store/LocalDBManager.h"

#include "kit/core/AppPaths.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "model/UserModel.h"
#include "store/QRXDao.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <future>

using store::LocalDBManager;

namespace {

QStringList stored() {
    return LocalDBManager::manager().getHistoryWordsList().value_or(QStringList{"<none>"});
}

// Writes the setting directly, past the manager, so each case starts from its own list whatever
// the one before left. An empty list removes the key instead of storing an empty array, which
// gives "first word" a history that does not exist yet.
void setStored(const QStringList& words) {
    if (words.isEmpty())
        kit::Settings::standard().remove("searchHistoryWord");
    else
        kit::Settings::standard().setValue("searchHistoryWord", QJsonArray::fromStringList(words));
}

// Only the size matters to the callers: the file is stretched to it without writing any content.
// Missing parent folders are made first, and an existing file is emptied. A failed open ends this
// helper only, not the test that called it.
void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.resize(size);
}

TEST(LocalDBManagerTest, SearchHistoryRules) {
    // Eight is the full list: adding "i" must push out "a", while repeating a word already there
    // only reorders and drops nothing.
    const QStringList eight{"h", "g", "f", "e", "d", "c", "b", "a"}; // newest first
    const QString fifteen = QString(15, u'字');
    const QString sixteen = QString(16, u'字');
    struct Case {
        const char* name;
        QStringList before;
        QString word;
        QStringList after;
    };
    // Lengths count UTF-16 units. Fifteen pass whole, sixteen are cut to fourteen, and the cut
    // comes before the search for a repeat, so the long word finds its stored short form. In the
    // last case 13 letters and two emoji of two units each make 17; a cut at 14 would keep half of
    // the first emoji, so the result stops at 13.
    const Case cases[] = {
        {"first word", {}, "x", {"x"}},
        {"newest first", {"b", "a"}, "c", {"c", "b", "a"}},
        {"full list drops the oldest", eight, "i", {"i", "h", "g", "f", "e", "d", "c", "b"}},
        {"repeat moves to the front", eight, "g", {"g", "h", "f", "e", "d", "c", "b", "a"}},
        {"repeat of the oldest", eight, "a", {"a", "h", "g", "f", "e", "d", "c", "b"}},
        {"repeat of the newest", {"b", "a"}, "b", {"b", "a"}},
        {"fifteen characters stay whole", {}, fifteen, {fifteen}},
        {"sixteen become fourteen", {}, sixteen, {QString(14, u'字')}},
        {"cut word matches its stored form",
         {QString(14, u'字'), "a"},
         sixteen,
         {QString(14, u'字'), "a"}},
        {"cut never splits a pair",
         {},
         QString(13, u'a') + QString::fromUtf8("😀😀"),
         {QString(13, u'a')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStored(c.before);
        LocalDBManager::manager().saveHistorySearchKeyWords(c.word);
        EXPECT_EQ(stored(), c.after);
    }
    // The last case left a word stored, so there is something to clear. Afterwards the list must
    // be absent, not empty, and the key gone from the settings.
    LocalDBManager::manager().cleanAllHistoryWordList();
    EXPECT_FALSE(LocalDBManager::manager().getHistoryWordsList().has_value());
    EXPECT_FALSE(kit::Settings::standard().contains("searchHistoryWord"));
}

// Both pictures go to one fixed path. They differ in size and colour, so reading the file back
// tells which one it holds. A null image must give a null path.
TEST(LocalDBManagerTest, PickedPictureIsReplaced) {
    QImage first(4, 4, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage second(8, 2, QImage::Format_RGB32);
    second.fill(Qt::blue);
    const QString p1 = LocalDBManager::manager().saveChooseImage(first);
    const QString p2 = LocalDBManager::manager().saveChooseImage(second);
    EXPECT_EQ(p1, kit::AppPaths::library() + "/choose.png");
    EXPECT_EQ(p1, p2);
    const QImage back(p2);
    EXPECT_EQ(back.size(), QSize(8, 2));
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(LocalDBManager::manager().saveChooseImage(QImage()).isNull());
}

// Turns the callback into a return value. The promise keeps the result, so it does not matter
// whether the callback runs before or after the future is taken, or on which thread.
qint64 diskSize() {
    std::promise<qint64> done;
    LocalDBManager::manager().getdiskSizeSuccess([&](qint64 mb) { done.set_value(mb); });
    auto f = done.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return f.get();
}

// Bytes are summed over all subfolders and only then divided, rounding down: 1048575 alone gives
// 0, but with 2097153 more the sum is 3145728, exactly 3. Rounding each file first would give 2.
// The .zqcache file is not counted, or its 5 MB would show.
TEST(LocalDBManagerTest, DownloadFolderSizeInWholeMegabytes) {
    const QString root = kit::AppPaths::caches() + "/KKVMMedias";
    QDir(root).removeRecursively();
    EXPECT_EQ(diskSize(), 0);
    writeFile(root + "/ep1/0.zqcache", 5 * 1048576);
    EXPECT_EQ(diskSize(), 0);
    writeFile(root + "/ep1/0.ts", 1048575);
    EXPECT_EQ(diskSize(), 0);
    writeFile(root + "/ep2/deep/1.ts", 2 * 1048576 + 1);
    EXPECT_EQ(diskSize(), 3);
    QDir(root).removeRecursively();
    writeFile(root, 4 * 1048576); // a file where the folder should be
    EXPECT_EQ(diskSize(), 4);
    QFile::remove(root);
}

// Records the calls in one list, so that their order can be checked as well as their number, and
// keeps the replacing model so the test can compare it by identity.
class FakeRefresher : public store::LoginRefresher {
public:
    void getUserInfo() override { calls << "getUserInfo"; }
    void initNetData() override { calls << "initNetData"; }
    void userModelReplaced(const model::UserModelPtr& fresh) override {
        calls << "replaced";
        replacement = fresh;
    }
    QStringList calls;
    model::UserModelPtr replacement;
};

TEST(LocalDBManagerTest, LoginRefreshAndSignOut) {
    auto refresher = std::make_shared<FakeRefresher>();
    LocalDBManager::manager().setLoginRefresher(refresher);
    LocalDBManager::manager().userLogin();
    EXPECT_EQ(refresher->calls, QStringList({"getUserInfo", "initNetData"}));
    EXPECT_TRUE(store::QRXDao::dao().isOpen());
    EXPECT_TRUE(store::QRXDao::dao().checkColumnExistWithTableName("cachemedias", "checklimit"));
    EXPECT_TRUE(QFile::exists(kit::AppPaths::documents() + "/qrx.db"));

    // This pointer keeps the old model alive past the sign-out: the test needs it to see that the
    // old object is emptied and that a different one becomes current.
    auto before = model::UserModel::current();
    before->setToken("tok");
    before->setToken_id("id");
    LocalDBManager::manager().userLogout();
    EXPECT_EQ(before->token(), "");
    EXPECT_EQ(before->token_id(), "");
    EXPECT_NE(model::UserModel::current().get(), before.get());
    EXPECT_EQ(refresher->replacement.get(), model::UserModel::current().get());
    EXPECT_EQ(kit::SecretStore::standard().get(model::UserModel::secretService(), "usertoken"),
              QString(""));
    // The manager is shared by the tests here, so the fake is taken out before the next one logs
    // in.
    LocalDBManager::manager().setLoginRefresher(nullptr);
}

// The tables are made when the database opens: a login while another process holds the lock (a
// database shell with an open write) keeps no write to make them again.
TEST(LocalDBManagerTest, ALoginUnderALockKeepsNoWrite) {
    // This first login opens the database and makes its tables while no lock is held; the one
    // under the lock must then find nothing left to write.
    LocalDBManager::manager().userLogin();
    store::QRXDao& dao = store::QRXDao::dao();
    ASSERT_TRUE(dao.isOpen());
    kit::db::Database holder;
    ASSERT_TRUE(holder.open(kit::AppPaths::documents() + "/qrx.db"));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
    LocalDBManager::manager().userLogin();
    // The start's own calls, as they run after the database opened.
    dao.createCacheMediaTable();
    dao.createPlayMediaTable();
    dao.createCacheMediaPlayTable();
    EXPECT_EQ(dao.keptWrites(), 0);
    ASSERT_TRUE(holder.rollback());
}

// The folders must end up empty, subfolders included, while the token in the secret store and the
// values in the settings survive.
TEST(LocalDBManagerTest, ClearingCachesKeepsUserAndSettings) {
    const QString zizi = kit::AppPaths::library() + "/zizi";
    writeFile(zizi + "/QZMedia/a.bin", 10);
    writeFile(zizi + "/QZMedia/sub/b.bin", 10);
    writeFile(zizi + "/MediaCacheInfo/info", 10);
    auto user = model::UserModel::current();
    user->setToken("keep-me");
    user->setUserName("Name");
    kit::Settings::standard().setValue("searchHistoryWord", QJsonArray{"w"});
    kit::Settings::standard().setValue("userautoplaynextmedia", QString("1111"));

    int deleted = 0, dismissed = 0;
    LocalDBManager::manager().setCacheDeleter([&] { ++deleted; });
    LocalDBManager::manager().setProgressDismisser([&] { ++dismissed; });
    std::promise<QString> done;
    LocalDBManager::manager().removeCacheFileSuccess([&](QString text) { done.set_value(text); });
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(f.get(), "清空缓存成功");
    // Read as soon as the success callback has fired, so the deleter must have run before it.
    EXPECT_EQ(deleted, 1);
    QCoreApplication::processEvents(); // the dismissal waits for the main queue
    EXPECT_EQ(dismissed, 1);
    // Hidden entries are asked for explicitly; without that flag a leftover dot file would go
    // unnoticed.
    EXPECT_TRUE(
        QDir(zizi + "/QZMedia").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(zizi + "/MediaCacheInfo")
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(kit::SecretStore::standard().get(model::UserModel::secretService(), "usertoken"),
              QString("keep-me"));
    EXPECT_EQ(kit::Settings::standard().string("user_name"), "Name");
    EXPECT_EQ(kit::Settings::standard().string("userautoplaynextmedia"), "1111");
    EXPECT_TRUE(kit::Settings::standard().contains("searchHistoryWord"));
    // Both callbacks capture this test's local counters by reference, and the manager outlives
    // them: left in place, a later clearing would write to variables that are gone.
    LocalDBManager::manager().setCacheDeleter({});
    LocalDBManager::manager().setProgressDismisser({});
}

} // namespace
