// The demo catalogue's home sections and section lists in the keys the section rows read, and the
// pictures under /static/: one per address, animated for "gif" addresses, reachable by faults.
#include "BackendApi.h"
#include "BackendServer.h"
#include "StaticPictures.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

#include <thread>

namespace {

// The tests that call handle directly start no server, so this is just the base argument they pass
// along; the tests that do start one build their address from its port.
const QString kBase = QStringLiteral("http://127.0.0.1:1");

// Returning the temporary builds the object straight in the caller's variable, so BackendApi need
// be neither copyable nor movable here.
backend::BackendApi makeApi() {
    return backend::BackendApi(QStringLiteral(VELMORA_SOURCE_DATA_DIR), {"A", "B"});
}

// Qt's conversions turn a missing key or a value of the wrong type into an empty object or array,
// so a reply without "vod" comes back as no sections, not as an error.
QJsonArray sections(backend::BackendApi& api, const char* pid) {
    return api.handle({"/App/Index/newIndex", {{"pid", pid}}, {}, {}, {}}, kBase)
        .data.toObject()
        .value("vod")
        .toArray();
}

// Decodes one image after another until read() gives a null one, which happens after the last
// frame and also on a decoding error, so bytes that are no picture count as 0. The data has to be
// set before the buffer is opened, since QBuffer refuses setData while open.
int frameCount(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    int frames = 0;
    while (!reader.read().isNull())
        ++frames;
    return frames;
}

} // namespace

// Columns 1 and 7 hold grid sections of 1, 3 and 7 titles and horizontal ones of 1, 2 and 5, two
// of them with strips (a GIF and a still), ratings 8.5, 0 and none, and update texts.
TEST(BackendCatalogueTest, HomeSectionsCarryTheRowKeys) {
    auto api = makeApi();
    for (const char* pid : {"1", "7"}) {
        SCOPED_TRACE(pid);
        const QJsonArray vod = sections(api, pid);
        // Declared inside the loop, so each column has to show the whole spread of sizes, strips
        // and ratings by itself.
        QList<int> grid, horizontal;
        QStringList strips, ratings, continu;
        for (const QJsonValue& v : vod) {
            const QJsonObject s = v.toObject();
            EXPECT_FALSE(s.value("type").toString().isEmpty());
            // Only presence is checked: a section without advertising still has to carry
            // "ad_info", whatever it holds.
            for (const char* key : {"show_id", "pid", "tag", "type_pic", "is_ad", "ad_info"})
                EXPECT_TRUE(s.contains(key)) << key;
            const QJsonArray list = s.value("list").toArray();
            // A positive parent_id marks a horizontal section. toInt gives 0 for a missing key or
            // a value sent as text, so such a section would be counted as a grid.
            const bool hor = s.value("parent_id").toInt() > 0;
            (hor ? horizontal : grid) << int(list.size());
            // section('.', -1) keeps what follows the last dot, so an address ending in "a.gif"
            // adds "gif".
            if (s.value("is_ad").toInt() == 1)
                strips << s.value("ad_info").toObject().value("ad_pic").toString().section('.', -1);
            for (const QJsonValue& item : list) {
                const QJsonObject i = item.toObject();
                if (hor) { // the horizontal-item keys, with a landscape picture
                    EXPECT_FALSE(i.value("c_name").toString().isEmpty());
                    EXPECT_TRUE(i.value("c_pic").toString().contains("/static/card/"));
                    // toString gives an empty string for a missing key and for a JSON number
                    // alike, so a rating has to be sent as text to be found as "8.5" or "0" below.
                    ratings << i.value("vod_dozozi_score").toString();
                } else {
                    // Grid items carry the rating under another key than horizontal ones; both
                    // spellings are the keys of the reply and have to stay as they are.
                    ratings << i.value("vod_scroe").toString();
                }
                continu << i.value("vod_continu").toString();
            }
        }
        // Sorting leaves the order of the sections free while their number and sizes stay exact:
        // grids of 7, 1 and 3 pass, a fourth grid fails.
        std::sort(grid.begin(), grid.end());
        std::sort(horizontal.begin(), horizontal.end());
        EXPECT_EQ(grid, (QList<int>{1, 3, 7}));
        EXPECT_EQ(horizontal, (QList<int>{1, 2, 5}));
        strips.sort();
        EXPECT_EQ(strips, (QStringList{"gif", "png"}));
        EXPECT_TRUE(ratings.contains("8.5"));
        EXPECT_TRUE(ratings.contains("0"));
        EXPECT_TRUE(ratings.contains(""));
        EXPECT_GT(std::count_if(continu.begin(), continu.end(),
                                [](const QString& c) { return !c.isEmpty(); }),
                  0);
    }
}

// Takes each positive parent_id from the home reply and asks for that section's full list with it,
// so the two operations have to agree on the ids.
TEST(BackendCatalogueTest, EveryHorizontalSectionListsAnOddNumberAboveFour) {
    auto api = makeApi();
    for (const char* pid : {"1", "7"})
        for (const QJsonValue& v : sections(api, pid)) {
            const int parent = v.toObject().value("parent_id").toInt();
            // Grid sections have no positive parent_id and so nothing to ask for.
            if (parent <= 0)
                continue;
            const QJsonArray list = api.handle({"/App/index/getColumnData",
                                                {{"parent_id", QString::number(parent)}},
                                                {},
                                                {},
                                                {}},
                                               kBase)
                                        .data.toArray();
            // Together with the odd check below, 5 is the shortest length that passes; 6 fails as
            // even and 3 as too short.
            EXPECT_GT(list.size(), 4) << parent;
            EXPECT_EQ(list.size() % 2, 1) << parent;
            // at(0) on an empty array gives an undefined value and then an empty name, so an empty
            // list fails here without a crash.
            EXPECT_FALSE(list.at(0).toObject().value("c_name").toString().isEmpty());
        }
}

// The update text reads "vod_continu" as an issue date ("更新至…期") or an episode count ("全…集",
// "更新至…集"): a date belongs to variety shows alone, and a count never passes the episodes.
TEST(BackendCatalogueTest, UpdateCountsAreDatesOnlyForVarietyShows) {
    QFile file(QStringLiteral(VELMORA_SOURCE_DATA_DIR "/titles.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Malformed JSON, or a root that is no array, gives an empty array, which the next line stops
    // at; otherwise the loop would check nothing and pass.
    const QJsonArray titles = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_FALSE(titles.isEmpty());
    for (const QJsonValue& v : titles) {
        const QJsonObject t = v.toObject();
        const QString continu = t.value("vod_continu").toString();
        SCOPED_TRACE(t.value("vod_id").toString().toStdString() + " " + continu.toStdString());
        if (continu.isEmpty())
            continue;
        // Set to false when any part of the text is not a number, so "12集" fails: the data holds
        // bare digits and the wording is added elsewhere.
        bool number = false;
        const qlonglong n = continu.toLongLong(&number);
        ASSERT_TRUE(number);
        // Length alone decides: "20240105" has eight characters and goes to the date check, while
        // "24" is a count and needs a title of at least 24 episodes.
        const bool date = continu.size() == 8; // year, month and day
        if (date)
            EXPECT_EQ(t.value("t_id").toInt(), 3);
        else
            EXPECT_TRUE(n >= 1 && n <= t.value("episodes").toInt());
    }
}

// An empty media folder argument leaves only the generated pictures, whose size follows the folder
// in the address.
TEST(BackendCatalogueTest, PicturesAreMadePerAddress) {
    auto poster = backend::staticPicture("/static/cover/1001.png", {});
    auto again = backend::staticPicture("/static/cover/1001.png", {});
    auto other = backend::staticPicture("/static/cover/1002.png", {});
    // The result can be empty, so it is checked before the bytes are read through it.
    ASSERT_TRUE(poster && again && other);
    // The same address has to give identical bytes on every call, so nothing random or time-based
    // may enter a picture, and another address has to look different.
    EXPECT_EQ(poster->bytes, again->bytes);
    EXPECT_NE(poster->bytes, other->bytes);
    EXPECT_EQ(QImage::fromData(poster->bytes).size(), QSize(246, 380));
    EXPECT_EQ(QImage::fromData(backend::staticPicture("/static/card/1.png", {})->bytes).size(),
              QSize(372, 210));
    EXPECT_EQ(QImage::fromData(backend::staticPicture("/static/strip/a.png", {})->bytes).size(),
              QSize(750, 174));
    // The second address has its ending in capitals: the choice of an animated picture must ignore
    // case.
    for (const char* gif : {"/static/strip/a.gif", "/static/strip/b.GIF"}) {
        auto animated = backend::staticPicture(gif, {});
        ASSERT_TRUE(animated);
        EXPECT_EQ(animated->contentType, "image/gif");
        EXPECT_EQ(frameCount(animated->bytes), 4) << gif;
    }
    // An address that climbs out of /static/ has to give no picture at all, not a generated one.
    EXPECT_FALSE(backend::staticPicture("/static/../data/titles.json", {}));
}

// The media folder mirrors the address, so /static/cover/1001.png is looked up under the same path
// below it.
TEST(BackendCatalogueTest, AFileOfTheMediaFolderWins) {
    QTemporaryDir media;
    QDir().mkpath(media.path() + "/static/cover");
    // 10 by 10 differs from the generated 246 by 380, so the size alone tells which picture was
    // served.
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(media.path() + "/static/cover/1001.png"));
    auto picture = backend::staticPicture("/static/cover/1001.png", media.path());
    ASSERT_TRUE(picture);
    EXPECT_EQ(QImage::fromData(picture->bytes).size(), QSize(10, 10));
    // The fallback works per picture: the cover folder exists here but has no 9.png, so that one
    // is generated.
    EXPECT_EQ(
        QImage::fromData(backend::staticPicture("/static/cover/9.png", media.path())->bytes).size(),
        QSize(246, 380));
}

TEST(BackendCatalogueTest, FaultsReachThePictures) {
    backend::BackendServer server;
    // Port 0 lets the system pick a free port, and start returns the one in use.
    ASSERT_GT(server.start(0), 0);
    httplib::Client client("127.0.0.1", server.port());
    auto ok = client.Get("/static/icon/x.png");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);

    backend::Fault missing;
    missing.kind = backend::Fault::Kind::HttpStatus;
    missing.code = 404;
    server.setFault("/static/icon/x.png", missing);
    EXPECT_EQ(client.Get("/static/icon/x.png")->status, 404);

    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    server.setFault("/static/icon/x.png", hold);
    // Atomic because the thread writes it while the test reads it; 0 means that no answer has
    // come.
    std::atomic<int> status{0};
    // Get blocks until the answer arrives, so the held request needs its own thread and client
    // while the test goes on.
    std::thread held([&] {
        httplib::Client c("127.0.0.1", server.port());
        if (auto r = c.Get("/static/icon/x.png"))
            status = r->status;
    });
    // Without this wait the check for 0 below could pass merely because the request had not
    // reached the server yet.
    while (server.heldRequests() == 0)
        std::this_thread::yield();
    EXPECT_EQ(status, 0); // still held
    // The fault is cleared before the release, so none is left on the address when the held
    // request goes on to its normal answer.
    server.clearFaults();
    server.releaseHeld();
    // Joining first guarantees that the status is written before it is read; a request that failed
    // would leave it at 0.
    held.join();
    EXPECT_EQ(status, 200);
    server.stop();
}

// Every page address of the demo catalogue (banners, notices, messages, advertising, sharing) is
// served as a page whose content starts below the floating back button.
TEST(BackendCatalogueTest, EveryPageTheCatalogueLinksIsServed) {
    backend::BackendServer server;
    ASSERT_GT(server.start(0), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    QStringList links;
    // A std::function, because the lambda calls itself for nested values. Numbers, booleans and
    // null give an empty string and add nothing; plain "http" addresses are gathered too, so that
    // the check below can reject them.
    std::function<void(const QJsonValue&)> collect = [&](const QJsonValue& v) {
        if (v.isObject())
            for (const QJsonValue& child : v.toObject())
                collect(child);
        else if (v.isArray())
            for (const QJsonValue& child : v.toArray())
                collect(child);
        else if (const QString text = v.toString();
                 text.startsWith(QLatin1String("http")) || text.startsWith(QLatin1String("{base}")))
            links << text;
    };
    for (const QString& file : QDir(QStringLiteral(VELMORA_SOURCE_DATA_DIR))
                                   .entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(QStringLiteral(VELMORA_SOURCE_DATA_DIR) + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        // A data file may have an array or an object at its root.
        collect(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    }
    links.removeDuplicates();
    int pages = 0;
    httplib::Client client("127.0.0.1", server.port());
    for (QString link : links) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_TRUE(link.startsWith(QLatin1String("{base}/"))) << "nothing leads off the backend";
        link.replace(QLatin1String("{base}"), base);
        // Pictures, media and the update download are no pages.
        if (link.contains(QLatin1String("/static/")) || link.contains(QLatin1String("/media/")) ||
            link.endsWith(QLatin1String("/download")))
            continue;
        ++pages;
        // The client already holds host and port, so the base is cut off again: "{base}/x" became
        // the full address and is asked for as "/x".
        const auto res = client.Get(link.mid(base.size()).toStdString());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(res->body.find("padding:96px"), std::string::npos) << "a top margin";
    }
    // Keeps the test from passing on few or no pages if the links are no longer found or are
    // filtered away.
    EXPECT_GE(pages, 8);
    // The parameter decodes to "<b>7" and has to appear escaped in the page, not as markup.
    const auto invite = client.Get("/share?uid=%3Cb%3E7");
    ASSERT_TRUE(invite);
    EXPECT_NE(invite->body.find("&lt;b&gt;7"), std::string::npos) << "the code is text";
    server.stop();
}

// "更多" of a column's first section opens the filter screen on the section's tag (a type on
// column 3, an area elsewhere): every title of the section is among the filter's answers.
TEST(BackendCatalogueTest, FirstSectionTagsFilterToTheirTitles) {
    auto api = makeApi();
    for (const char* pid : {"2", "3", "4"}) {
        SCOPED_TRACE(pid);
        const QJsonObject first = sections(api, pid).first().toObject();
        const QString tag = first.value("tag").toString();
        const bool byType = QLatin1String(pid) == QLatin1String("3");
        // One page of up to 100 titles, so that paging does not cut off matches the section lists.
        const QJsonArray found =
            api.handle({"/App/Index/backScreenData",
                        {{"pid", pid},
                         {byType ? "type_val" : "area_val", tag},
                         {"page", "1"},
                         {"limit", "100"}},
                        {},
                        {},
                        {}},
                       kBase)
                .data.toObject()
                .value("list")
                .toArray();
        // Going through QVariant makes an id compare equal whether JSON holds it as 1001 or
        // "1001". The filter may find more titles than the section lists, but not fewer.
        QStringList ids;
        for (const QJsonValue& t : found)
            ids << t.toObject().value("vod_id").toVariant().toString();
        const QJsonArray listed = first.value("list").toArray();
        ASSERT_FALSE(listed.isEmpty());
        for (const QJsonValue& t : listed)
            EXPECT_TRUE(ids.contains(t.toObject().value("vod_id").toVariant().toString()))
                << "tag \"" << tag.toStdString() << "\" misses "
                << t.toObject().value("vod_id").toVariant().toString().toStdString();
    }
}
