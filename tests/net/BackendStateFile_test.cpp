// The backend started on a state file keeps what the user did from one run to the next, as the
// client sees it: a removed favourite stays removed, a comment and a phone binding stay, and the
// token handed out before the restart still signs the user in. A damaged file is set aside.
#include "NetFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class BackendStateFileTest : public NetFixture {
protected:
    // A backend on the state file, and the client pointed at it alone.
    std::unique_ptr<backend::BackendServer> startOnStateFile() {
        backend::BackendOptions options;
        options.stateFile = stateFile;
        auto backend = std::make_unique<backend::BackendServer>(options);
        EXPECT_GT(backend->start(0), 0);
        context->hosts = QJsonArray{backend->baseUrl()};
        context->preferred = backend->baseUrl();
        QZRequestManager::resetShared();
        return backend;
    }
    // Sends one request and waits for its reply.
    QJsonObject
    ask(const std::function<void(QZRequestManager::Success, QZRequestManager::Failed)>& send) {
        Outcome out;
        send(out.onSuccess(), out.onFailed());
        EXPECT_TRUE(wait([&] { return out.done(); }));
        return out.reply;
    }
    QJsonObject playData(const QString& vodId) {
        return ask([&](auto s, auto f) { client().getPlayDataWithMeidaId(vodId, s, f); })
            .value("data")
            .toObject();
    }
    QStringList commentTexts(const QString& vodId) {
        QStringList out;
        const QJsonObject reply =
            ask([&](auto s, auto f) { client().getCommentWithVodId(vodId, 1, 500, s, f); });
        for (const QJsonValue& c : reply.value("data").toObject().value("list").toArray())
            out << c.toObject().value("vod_comment").toString();
        return out;
    }

    QTemporaryDir folder;
    QString stateFile = folder.filePath(QStringLiteral("demo-backend-state.json"));
};

TEST_F(BackendStateFileTest, ARestartKeepsFavouritesCommentsAndTheBoundPhone) {
    auto first = startOnStateFile();
    const QJsonObject login =
        ask([&](auto s, auto f) { client().userLoginWithsuccess(s, f); }).value("data").toObject();
    context->tokenValue = login.value("token").toString();
    context->tokenIdValue = login.value("token_id").toString();
    ASSERT_FALSE(context->tokenValue.isEmpty());

    // "1002" is among the demo favourites a new user starts with: remove it, add "1003".
    const QString removedId = playData("1002").value("collect_id").toString();
    ASSERT_FALSE(removedId.isEmpty());
    ask([&](auto s, auto f) { client().collectionsDeleListWithMediaIds({removedId}, s, f); });
    ask([&](auto s, auto f) { client().collectionsAddListWithMediaId("1003", s, f); });
    ask([&](auto s, auto f) {
        client().addCommentWithDataDic({{"vod_id", "1003"}, {"vod_comment", "重启后还在"}}, s, f);
    });
    const QJsonObject bound = ask([&](auto s, auto f) {
        client().userBindTelWithDataDic({{"country_code", "86"},
                                         {"mobile", "13800138000"},
                                         {"captcha", "2580"},
                                         {"is_must", "0"}},
                                        s, f);
    });
    ASSERT_EQ(bound.value("code").toInt(), 200);
    context->tokenValue = bound.value("data").toObject().value("token").toString();
    EXPECT_TRUE(QFileInfo(stateFile).exists());
    EXPECT_EQ(QFileInfo(stateFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0)
        << "it holds tokens and device keys";
    first->stop();
    first.reset();

    // The next run, on the same file, without signing in again.
    auto second = startOnStateFile();
    EXPECT_EQ(playData("1002").value("is_collect").toInt(), 0) << "the removed favourite";
    EXPECT_EQ(playData("1003").value("is_collect").toInt(), 1) << "the added favourite";
    EXPECT_TRUE(commentTexts("1003").contains("重启后还在"));
    const QJsonObject info =
        ask([&](auto s, auto f) { client().userGetInfoSuccess(s, f); }).value("data").toObject();
    EXPECT_EQ(info.value("mobile").toString(), "13800138000");
    EXPECT_EQ(info.value("country_code").toString(), "86");
    // The same device signs in as the same user, not as a new one with the demo lists.
    const QJsonObject again =
        ask([&](auto s, auto f) { client().userLoginWithsuccess(s, f); }).value("data").toObject();
    EXPECT_EQ(again.value("token_id").toString(), context->tokenIdValue);
    second->stop();

    // A backend without the file (as the tests run it) starts from the demo data alone.
    backend::BackendServer plain;
    ASSERT_GT(plain.start(0), 0);
    context->hosts = QJsonArray{plain.baseUrl()};
    context->preferred = plain.baseUrl();
    QZRequestManager::resetShared();
    EXPECT_FALSE(commentTexts("1003").contains("重启后还在"));
    plain.stop();
}

TEST_F(BackendStateFileTest, ADamagedFileIsSetAsideAndTheBackendStartsEmpty) {
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "{\"version\": 1, \"tokens\": {"},
        {"a list that is not one",
         R"({"version": 1, "users": {"10001": {"favourites": ["1002"]}}})"},
        {"another version", R"({"version": 7})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(stateFile + ".damaged");
        QFile file(stateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        auto backend = startOnStateFile();
        QFile aside(stateFile + ".damaged");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);
        EXPECT_FALSE(QFile::exists(stateFile)) << "nothing to keep yet";
        const QJsonObject login = ask([&](auto s, auto f) { client().userLoginWithsuccess(s, f); });
        EXPECT_EQ(login.value("code").toInt(), 200);
        EXPECT_TRUE(QFile::exists(stateFile)) << "written anew at the first change";
        backend->stop();
    }
}

} // namespace
