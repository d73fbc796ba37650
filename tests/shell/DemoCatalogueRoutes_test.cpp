// The demo catalogue's banners, notices and the special column's strip lead somewhere: every
// record of every column, handed to the router as a tap hands it, opens a screen, a page or the
// browser, and what it opens is answered by the backend.
#include "app/BackendShellFixture.h"

#include "BackendApi.h"

#include "app/EventViewController.h"
#include "app/MediaPlayScreen.h"
#include "kit/net/HttpError.h"
#include "kit/ui/NavigationController.h"
#include "model/ReplyValue.h"

namespace {

using namespace kit::ui;
using shelltest::BackendShellTest;

// Walks the catalogue column by column, hands each banner and notice record to the router, and
// picks the check by what appeared: a browser address or web page is fetched, a player's title is
// looked up, and for other screens the requests they caused are examined. The helpers make this
// linear: ask and statusOf turn callback requests into blocking calls, titleAnswered builds on
// ask, and answeredSince reads the server's log from a mark taken before routing. Each record
// starts from the host screen with no browser addresses, so one record's result cannot pass for
// the next one's.
class DemoCatalogueRoutesTest : public BackendShellTest {
protected:
    DemoCatalogueRoutesTest()
        : BackendShellTest({appScreens, promoScreens, browseScreens, userScreens, downloadScreens,
                            playerScreens}) {}

    // The reply's "data" to a request made through the API client; an empty value on failure.
    template <class Send> QJsonValue ask(Send send) {
        // Stays null unless a successful reply fills it; toArray() and toObject() on null give
        // empty containers, so callers can chain them without a check.
        QJsonValue data;
        bool done = false;
        send(
            [&](const QJsonObject& reply) {
                // A reply can arrive and still report failure; `done` is set either way, so the
                // wait ends without data.
                if (model::ReplyValue::isSuccess(reply))
                    data = reply.value("data");
                done = true;
            },
            [&](const kit::HttpError&) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return data;
    }
    // The HTTP status of a GET of `url` (0 when no answer came).
    int statusOf(const QString& url) {
        int status = 0;
        bool done = false;
        kit::HttpClient::shared().get(
            QUrl(url), {},
            [&](const kit::HttpResponse& r) {
                status = r.status;
                done = true;
            },
            [&](const kit::HttpError& e) {
                // An error that carries a status keeps it, so a missing page shows as 404 in the
                // failure message and not as 0.
                status = e.httpStatus;
                done = true;
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return status;
    }
    bool titleAnswered(const QString& vodId) {
        const QJsonValue data = ask([&](auto s, auto f) {
            QZRequestManager::manger().getPlayDataWithMeidaId(vodId, s, f);
        });
        // An empty object counts as no answer, so a reply that succeeds without any title data
        // still fails the check.
        return data.isObject() && !data.toObject().isEmpty();
    }
    // Every API request the backend logged from `from` on was answered with code 200.
    ::testing::AssertionResult answeredSince(std::size_t from) {
        const auto log = server->requestLog();
        auto user = model::UserModel::current();
        for (std::size_t i = from; i < log.size(); ++i) {
            const auto& entry = log[i];
            // Only POST entries are taken as API calls; whatever was fetched by GET is passed
            // over.
            if (entry.method != "POST")
                continue;
            // The reply code comes from handling the logged call a second time, with its own token
            // and token id so that it is judged as the same user. It therefore reflects the
            // backend's state now, after the screen has settled.
            backend::ApiCall call{QString::fromStdString(entry.path), entry.params.toObject(),
                                  QString::fromStdString(entry.token),
                                  QString::fromStdString(entry.tokenId)};
            const backend::ApiReply reply = server->api().handle(call, server->baseUrl());
            if (reply.code != 200)
                return ::testing::AssertionFailure() << entry.path << " answered " << reply.code
                                                     << " " << reply.msg.toStdString();
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(DemoCatalogueRoutesTest, EveryBannerNoticeAndStripRecordLeadsToWhatTheBackendAnswers) {
    makeWindow();
    signIn();
    const QJsonArray columns =
        ask([](auto s, auto f) { QZRequestManager::manger().getIndexPid(s, f); }).toArray();
    // Without columns the loops below would check nothing.
    ASSERT_FALSE(columns.isEmpty());
    int routed = 0;
    for (const QJsonValue& c : columns) {
        const QString pid = c.toObject().value("pid").toString();
        const QJsonObject header =
            ask([&](auto s, auto f) {
                QZRequestManager::manger().getIndexBannerDataWithPid(pid, s, f);
            }).toObject();
        // A list the header lacks reads as an empty array and is skipped.
        for (const char* list : {"bannerData", "noticeNewData"}) {
            const QJsonArray records = header.value(list).toArray();
            for (int i = 0; i < records.size(); ++i) {
                const QJsonObject record = records[i].toObject();
                SCOPED_TRACE(QStringLiteral("column %1 %2[%3] type %4")
                                 .arg(pid, list)
                                 .arg(i)
                                 .arg(model::ReplyValue::text(record.value("type")))
                                 .toStdString());
                showHost();
                browserUrls.clear();
                // Taken before the tap: with 40 requests logged so far, answeredSince starts at
                // index 40, the first one this record can have caused.
                const std::size_t logged = server->requestLog().size();
                VazAvaVud::defaultObj().selectedIndexWithData(record);
                // The first advance lets the opening run and send its requests, the drain brings
                // their replies in, and the second advance runs what those replies set off. Only
                // then is the top screen read.
                advance(600);
                drainRequests();
                advance(600);
                ++routed;
                ViewController* top = nav->viewControllers().back().get();
                // Looked at before the stack, because a record that goes to the browser need not
                // push a screen and would fail the size check below.
                if (!browserUrls.isEmpty()) {
                    EXPECT_EQ(statusOf(browserUrls.first()), 200)
                        << browserUrls.first().toStdString();
                    continue;
                }
                // Just the host on the stack means the tap led nowhere; the assertion ends the
                // whole test there.
                ASSERT_GT(nav->viewControllers().size(), 1u) << "the record opens nothing";
                if (auto* play = dynamic_cast<MediaPlayScreen*>(top)) {
                    EXPECT_TRUE(titleAnswered(play->mediaId())) << play->mediaId().toStdString();
                } else if (auto* page = dynamic_cast<EventViewController*>(top)) {
                    EXPECT_EQ(statusOf(page->loadUrl()), 200) << page->loadUrl().toStdString();
                } else {
                    EXPECT_TRUE(answeredSince(logged)) << nameOf(top).toStdString();
                }
            }
        }
        // The special column's top block: the featured title and the strip's posters.
        const QJsonObject index =
            ask([&](auto s, auto f) {
                QZRequestManager::manger().getIndexListPid(pid, QString(), s, f);
            }).toObject();
        // Not every column has to carry this block, and without the guard an empty id would be
        // looked up. The strip needs no guard, as a missing list loops zero times.
        if (index.contains("big")) {
            EXPECT_TRUE(titleAnswered(
                model::ReplyValue::text(index.value("big").toObject().value("vod_id"))));
        }
        for (const QJsonValue& poster : index.value("rul").toObject().value("list").toArray()) {
            const QString id = model::ReplyValue::text(poster.toObject().value("vod_id"));
            EXPECT_TRUE(titleAnswered(id)) << "strip poster " << id.toStdString();
        }
    }
    // Keeps the test from passing on nearly empty lists: at least 11 records must have been
    // routed.
    EXPECT_GT(routed, 10);
}

} // namespace
