// The advertising store against the local backend: which stored records a read answers, what a
// reply stores, and that a record from an earlier run serves at once.
#include "PromoFixture.h"

#include "promo/ADManager.h"
#include "util/Tools.h"

namespace {

using promotest::PromoTest;

// Requests are counted and replies altered by this path, while the record is read and written
// under the settings key below. The two must name the same advertisement, or the counts and the
// stored values would describe different records.
const QString kTopPath = QStringLiteral("/App/Index/cacheInfo");
const QString kTopKey = QStringLiteral("CacheIndexTopAdData");

class ADManagerTest : public PromoTest {};

TEST_F(ADManagerTest, AReadAnswersOnlyARecordWhoseEndTimeHasNotPassedAndFetchesOtherwise) {
    // Taken once for the whole table, so the case ending "this very second" holds only while the
    // clock still reads this value at its turn.
    const qint64 now = Tools::getNowTimestamp();
    struct Case {
        const char* name;
        QJsonValue stored;
        bool answered;
    };
    // The end time is inclusive: a record ending at `now` is still answered, one ending at `now -
    // 1` is not. A number written as text counts as well, and anything without a usable end time
    // reads as an empty object.
    const Case cases[] = {
        {"a second ahead", QJsonObject{{"end_time", now + 1}}, true},
        {"this very second, as text", QJsonObject{{"end_time", QString::number(now)}}, true},
        {"a second past", QJsonObject{{"end_time", now - 1}}, false},
        {"no end time", QJsonObject{{"cache_pic", "x"}}, false},
        {"not a dictionary", QJsonValue("text"), false},
        {"an empty list", QJsonArray(), false},
        {"nothing stored", QJsonValue(QJsonValue::Undefined), false},
    };
    // The replies keep the stored record as it is, so each read sees its own case.
    server->setFault(kTopPath, backend::Fault{backend::Fault::Kind::Code, 500});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undefined stands for an absent entry, so the key is removed instead of being given a
        // value; this also clears what the previous case stored.
        if (c.stored.isUndefined())
            settings().remove(kTopKey);
        else
            settings().setValue(kTopKey, c.stored);
        // The log keeps growing over the cases, so only the difference counts: two reads make 2
        // requests when neither is answered, 0 when both are.
        const int before = requestsTo(kTopPath);
        const QJsonObject record = ADManager::manager().cacheIndexTopAdDic();
        EXPECT_EQ(!record.isEmpty(), c.answered);
        if (c.answered) {
            EXPECT_EQ(record, c.stored.toObject());
        }
        // Every unanswered read fetches, even one right after another.
        ADManager::manager().cacheIndexTopAdDic();
        EXPECT_EQ(requestsTo(kTopPath) - before, c.answered ? 0 : 2);
    }
}

TEST_F(ADManagerTest, ARepliesCodeDecidesWhatIsStored) {
    const QJsonObject earlier{{"end_time", 4102444800LL}, {"cache_pic", "earlier"}};
    struct Case {
        const char* name;
        // Prepares the server's reply just before the request; the expected value is Undefined
        // where the key must be gone.
        std::function<void(backend::BackendServer&)> answer;
        QJsonValue expected; // what the settings hold afterwards
    };
    const Case cases[] = {
        {"200 with a record",
         [](backend::BackendServer& s) {
             s.replaceData(kTopPath, QJsonObject{{"end_time", "4102444800"}, {"cache_pic", "new"}});
         },
         QJsonObject{{"end_time", "4102444800"}, {"cache_pic", "new"}}},
        {"200 whose record holds a null: stored without it",
         [](backend::BackendServer& s) {
             s.replaceData(kTopPath, QJsonObject{{"end_time", 4102444800LL},
                                                 {"cache_pic", "n"},
                                                 {"jump", QJsonValue::Null}});
         },
         QJsonObject{{"end_time", 4102444800LL}, {"cache_pic", "n"}}},
        {"200 without data removes it",
         [](backend::BackendServer& s) {
             // A success without data clears the record, unlike the two failures below, which
             // leave it alone.
             s.replaceData(kTopPath, QJsonValue(QJsonValue::Undefined));
         },
         QJsonValue(QJsonValue::Undefined)},
        {"code 500 keeps it",
         [](backend::BackendServer& s) {
             s.setFault(kTopPath, backend::Fault{backend::Fault::Kind::Code, 500});
         },
         earlier},
        {"a dropped connection keeps it",
         [](backend::BackendServer& s) {
             s.setFault(kTopPath, backend::Fault{backend::Fault::Kind::Drop});
         },
         earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's fault and data before the next reply is prepared, so that
        // only one change is in force.
        server->clearFaults();
        server->restoreData(kTopPath);
        // Every case starts from a stored record. Otherwise "code 500 keeps it", which follows the
        // removal case, would find nothing to keep.
        ADManager::manager().setCacheIndexTopAdDic(earlier);
        c.answer(*server);
        const int before = requestsTo(kTopPath);
        // Fetches directly: the earlier record has not expired, so a read through
        // cacheIndexTopAdDic would answer it without a request.
        ADManager::manager().getCacheTopAdData();
        EXPECT_EQ(requestsTo(kTopPath), before + 1);
        EXPECT_EQ(settings().value(kTopKey), c.expected);
    }
}

TEST_F(ADManagerTest, ARecordOfAnEarlierRunServesAtOnceAndTheFirstRequestsFetchBoth) {
    ADManager::manager().setMediaPlayBottomAdDic(
        QJsonObject{{"end_time", 4102444800LL}, {"screen_pic", "p"}});
    kit::Settings::reloadStandard(); // a new run reads the file again
    EXPECT_EQ(ADManager::manager().mediaPlayBottomAdDic().value("screen_pic").toString(), "p");
    // The stored end time lies far ahead, so the read is answered from the file without a fetch.
    EXPECT_EQ(requestsTo("/App/Index/screenYInfo"), 0);

    // The controller's first requests ask for the strip, then the header.
    ADManager::installAdvertisingHooks();
    controller().initNetData();
    requestsTo(kTopPath);
    QStringList order;
    // Other requests of the start are filtered out. The strip is fetched once here although its
    // stored record is still valid, so these first requests do not depend on expiry.
    for (const auto& entry : server->requestLog()) {
        const QString path = QString::fromStdString(entry.path);
        if (path == kTopPath || path == "/App/Index/screenYInfo")
            order << path;
    }
    EXPECT_EQ(order, (QStringList{"/App/Index/screenYInfo", kTopPath}));
    // This test stores no header record itself, so the value comes from the reply just fetched.
    EXPECT_EQ(ADManager::manager().cacheIndexTopAdDic().value("cache_pic").toString(),
              server->baseUrl() + "/static/ad/cache_top.jpeg");
}

} // namespace
