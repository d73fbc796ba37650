// A task whose process ended part-way (the queue reset and loaded back from the database, as at
// launch) reuses its stored segments only while the playlist still lists the same entries: a
// title re-encoded under the same names, or a key changed at the same address, downloads again;
// the same playlist under a new play key, or behind a redirect that sends each request to
// another edge with a new token (whether the edge's playlist names its files relative to itself
// or by its own address), reuses what is stored. A source record that cannot be read leaves the
// stored work as it is.
#include "DownloadTestSupport.h"

#include "download/DownloadSource.h"
#include "support/LogLines.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TestMediaServer;

// One encoding of the title "t": `count` segments copied from the media fixture folder `from`,
// each `seconds` long, their entries followed by `query`; with `key`, encrypted with the key
// "k.key" holding those bytes. With `absolute`, each edge's playlist names the files by the
// edge's own address, as a service that balances its load writes them.
struct Encoding {
    const char* from;
    int count;
    double seconds;
    const char* query;
    QByteArray key;
    bool absolute = false;
};

class StoredSource : public ::testing::Test {
protected:
    FakeDownloadEnvironment& env() { return scoped.env; }
    static MediaCacheManager& m() { return MediaCacheManager::manager(); }
    static QString segment(const char* from, int i) {
        return mediaRoot() +
               QStringLiteral("/%1/seg%2.ts").arg(QLatin1String(from)).arg(i, 3, 10, QChar('0'));
    }
    static std::string servedSegment(int i) {
        return QStringLiteral("/t/seg%1.ts").arg(i, 3, 10, QChar('0')).toStdString();
    }

    // Serves `e` as the title from both edges, under the play key `e.query`.
    void serve(const Encoding& e) {
        for (const auto& [root, edge] :
             {std::pair{&dir, &server}, std::pair{&otherDir, &otherEdge}}) {
            const QString folder = root->path() + QStringLiteral("/t");
            QDir(folder).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            const QByteArray at = e.absolute ? QByteArray::fromStdString(edge->url("/t/")) : "";
            QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
            if (!e.key.isEmpty()) {
                text += "#EXT-X-KEY:METHOD=AES-128,URI=\"" + at + "k.key\"\n";
                write(folder + QStringLiteral("/k.key"), e.key);
            }
            for (int i = 0; i < e.count; ++i) {
                const QString name = QStringLiteral("seg%1.ts").arg(i, 3, 10, QChar('0'));
                QFile::copy(segment(e.from, i), folder + QLatin1Char('/') + name);
                text += "#EXTINF:" + QByteArray::number(e.seconds) + ",\n" + at + name.toUtf8() +
                        e.query + "\n";
            }
            write(folder + QStringLiteral("/index.m3u8"), text + "#EXT-X-ENDLIST\n");
        }
        env().secret = QString::fromUtf8(e.query);
    }
    // Segment n is answered by either edge only while n < limit.
    void gateSegments() {
        const auto gate = [this](const std::string& path) {
            const auto at = path.rfind("/seg");
            return at == std::string::npos || std::stoi(path.substr(at + 4)) < limit.load();
        };
        server.setGate(gate);
        otherEdge.setGate(gate);
    }
    // The process ends with the next segment on its way.
    void endProcess() {
        m().reset();
        server.dropHeld();
        otherEdge.dropHeld();
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static int stored(const QString& folder) {
        return static_cast<int>(
            QDir(folder).entryList({QStringLiteral("id*.ts")}, QDir::Files).size());
    }

    // Segment requests to either edge so far.
    int segmentRequests() const {
        int n = 0;
        for (const TestMediaServer* edge : {&server, &otherEdge})
            for (const std::string& path : edge->requestedPaths())
                n += path.rfind("/t/seg", 0) == 0;
        return n;
    }

    std::atomic<int> limit{1000}; // segment n is answered only while n < limit
    QTemporaryDir dir;
    QTemporaryDir otherDir;
    ScopedDownloadEnvironment scoped;
    TestMediaServer server{dir.path().toStdString()};
    TestMediaServer otherEdge{otherDir.path().toStdString()};
};

// The title's address of a service that balances its load: each request is sent on to the next
// edge in turn, with a token of its own in the address.
class RotatingRedirect {
public:
    RotatingRedirect(const TestMediaServer& first, const TestMediaServer& second) {
        m_server.set_keep_alive_timeout(1);
        m_server.Get("/title", [this, edges = std::array{&first, &second}](const httplib::Request&,
                                                                           httplib::Response& res) {
            const int n = m_asked++;
            res.set_redirect(edges[std::size_t(n % 2)]->url("/t/index.m3u8") +
                             "?token=" + std::to_string(n));
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) // a stop before the loop runs would be lost
            std::this_thread::yield();
    }
    ~RotatingRedirect() {
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/title").arg(m_port); }

private:
    std::atomic<int> m_asked{0};
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Root reads a file whatever its mode. While this lives the process acts as "nobody" (the C
// library changes the user of every thread), with `folders` handed to it, so a mode-000 file
// refuses it as it refuses an ordinary user. An ordinary user stays as it is.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(std::vector<QString> folders) : m_folders(std::move(folders)) {
        const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        if (!nobody)
            return;
        m_uid = nobody->pw_uid;
        handTo(m_uid);
        m_switched = ::seteuid(m_uid) == 0;
    }
    ~AsOrdinaryUser() {
        if (m_switched) {
            EXPECT_EQ(::seteuid(0), 0);
        }
        if (m_uid != 0)
            handTo(0);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    bool ok() const { return m_uid == 0 || m_switched; }

private:
    void handTo(uid_t uid) {
        namespace fs = std::filesystem;
        for (const QString& folder : m_folders) {
            const fs::path top(folder.toStdString());
            EXPECT_EQ(::lchown(top.c_str(), uid, gid_t(-1)), 0) << top;
            for (const auto& entry : fs::recursive_directory_iterator(top))
                EXPECT_EQ(::lchown(entry.path().c_str(), uid, gid_t(-1)), 0) << entry.path();
        }
    }
    std::vector<QString> m_folders;
    uid_t m_uid = 0;
    bool m_switched = false;
};

TEST_F(StoredSource, StoredSegmentsAreReusedOnlyWhileThePlaylistListsTheSame) {
    const QByteArray key = fileBytes(mediaRoot() + QStringLiteral("/enc/enc.key"));
    struct Case {
        const char* name;
        Encoding first;
        Encoding second;
        int storedAtTheEnd; // segments stored when the first process ends
        bool reused;
        bool redirected = false; // reached through the rotating redirect
    } cases[] = {
        {"re-encoded under the same names, fewer and larger",
         {"hundred", 10, 0.2, "", {}},
         {"master/360p", 3, 2.0, "", {}},
         4,
         false},
        {"the same playlist under a new play key",
         {"hundred", 10, 0.2, "?k=one", {}},
         {"hundred", 10, 0.2, "?k=two", {}},
         4,
         true},
        {"a new key at the same address",
         {"enc", 3, 2.0, "", key},
         {"enc", 3, 2.0, "", QByteArray("0123456789abcdef")},
         2,
         false},
        {"the same playlist behind a redirect to another edge and token each time",
         {"hundred", 40, 0.2, "", {}},
         {"hundred", 40, 0.2, "", {}},
         18,
         true,
         true},
        {"re-encoded behind a redirect to another edge and token each time",
         {"hundred", 10, 0.2, "", {}},
         {"master/360p", 3, 2.0, "", {}},
         4,
         false,
         true},
        {"the same playlist behind a redirect to another edge, each naming files by its address",
         {"hundred", 40, 0.2, "", {}, true},
         {"hundred", 40, 0.2, "", {}, true},
         18,
         true,
         true},
        {"the same key behind a redirect to another edge, each naming it by its address",
         {"enc", 3, 2.0, "", key, true},
         {"enc", 3, 2.0, "", key, true},
         2,
         true,
         true},
        {"a new key at the same path behind a redirect to another edge, named by its address",
         {"enc", 3, 2.0, "", key, true},
         {"enc", 3, 2.0, "", QByteArray("0123456789abcdef"), true},
         2,
         false,
         true},
    };
    RotatingRedirect redirect(server, otherEdge);
    env().referer = QStringLiteral("https://ref.example/"); // the launch resume waits for it
    gateSegments();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDownloads();
        serve(c.first);
        limit = c.storedAtTheEnd;
        otherEdge.clearLog();
        m().addCacheTaskWithDownUrl(
            c.redirected ? redirect.url() : QString::fromStdString(server.url("/t/index.m3u8")),
            QStringLiteral("第1集"), QStringLiteral("Title"), QStringLiteral("42"));
        ASSERT_FALSE(m().downLoadArray().empty());
        const QString folder = m().downLoadArray().back()->folderPath();
        ASSERT_TRUE(waitFor([&] { return stored(folder) == c.storedAtTheEnd; }));

        // The process ends with the next segment on its way; the title changes meanwhile.
        endProcess();
        serve(c.second);
        limit = 1000;
        server.clearLog();
        otherEdge.clearLog();
        m().getCacheData();
        ASSERT_TRUE(resumeAtLaunch());
        ASSERT_EQ(m().downLoadArray().size(), 1u);
        const auto task = m().downLoadArray().back();
        ASSERT_TRUE(waitFor([&] {
            return task->taskStatus() == CacheModel::Finished ||
                   task->taskStatus() == CacheModel::Failed;
        }));
        ASSERT_EQ(task->taskStatus(), CacheModel::Finished) << task->failureMessage().toStdString();

        for (int i = 0; i < std::min(c.storedAtTheEnd, c.second.count); ++i)
            EXPECT_EQ(server.countOf(servedSegment(i)) + otherEdge.countOf(servedSegment(i)),
                      c.reused ? 0 : 1)
                << "segment " << i;
        // Each segment not stored is asked for once (a retry or two allowed for).
        EXPECT_LE(segmentRequests(), c.second.count - (c.reused ? c.storedAtTheEnd : 0) + 2);
        EXPECT_EQ(stored(folder), c.second.count) << "no segment of the first encoding is left";
        for (int i = 0; i < c.second.count; ++i)
            EXPECT_EQ(fileBytes(folder + QStringLiteral("/id%1.ts").arg(i)),
                      fileBytes(segment(c.second.from, i)))
                << "segment " << i;
        const QString local = QString::fromUtf8(fileBytes(folder + QStringLiteral("/movie.m3u8")));
        EXPECT_EQ(local.count(QStringLiteral("#EXTINF:")), c.second.count);
        if (!c.second.key.isEmpty()) {
            EXPECT_EQ(fileBytes(folder + QStringLiteral("/key.key")), c.second.key);
        }
        EXPECT_TRUE(DownloadSource::stored(folder).has_value());
    }
}

// A source record that is there but cannot be read says nothing about the stored segments: a
// restart of a half-done title whose record cannot be read (its user may not, or it is a FIFO,
// which must not hold the start either) neither reuses nor discards them, leaves the record as
// it is, and says why.
TEST_F(StoredSource, AnUnreadableRecordLeavesTheStoredWorkAsItIs) {
    const struct Case {
        const char* name;
        bool fifo; // else the record at mode 000, read as an ordinary user
    } cases[] = {{"mode 000 as an ordinary user", false}, {"a FIFO in its place", true}};
    env().referer = QStringLiteral("https://ref.example/");
    gateSegments();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDownloads();
        serve({"hundred", 40, 0.2, "", {}});
        limit = 8;
        m().addCacheTaskWithDownUrl(QString::fromStdString(server.url("/t/index.m3u8")),
                                    QStringLiteral("第1集"), QStringLiteral("Title"),
                                    QStringLiteral("42"));
        ASSERT_FALSE(m().downLoadArray().empty());
        const QString folder = m().downLoadArray().back()->folderPath();
        ASSERT_TRUE(waitFor([&] { return stored(folder) == 8; }));
        endProcess();
        limit = 1000;
        server.clearLog();

        const auto filesIn = [&] {
            std::map<QString, QByteArray> files;
            for (const QString& name :
                 QDir(folder).entryList({QStringLiteral("id*.ts")}, QDir::Files))
                files[name] = fileBytes(folder + QLatin1Char('/') + name);
            return files;
        };
        const auto segmentsBefore = filesIn();
        const QString recordPath =
            folder + QLatin1Char('/') + QLatin1String(DownloadSource::kFileName);
        const QByteArray record = fileBytes(recordPath);
        ASSERT_FALSE(record.isEmpty());
        const QByteArray recordName = QFile::encodeName(recordPath);
        if (c.fifo) {
            ASSERT_EQ(::unlink(recordName.constData()), 0);
            ASSERT_EQ(::mkfifo(recordName.constData(), 0600), 0);
        }
        testsupport::LogLines log;
        qint64 status = CacheModel::Parsing;
        {
            std::optional<AsOrdinaryUser> user;
            if (!c.fifo) {
                user.emplace(std::vector{qEnvironmentVariable("VELMORA_HOME"), dir.path()});
                ASSERT_TRUE(user->ok());
                ASSERT_EQ(::chmod(recordName.constData(), 0), 0);
            }
            m().getCacheData();
            ASSERT_TRUE(resumeAtLaunch());
            ASSERT_EQ(m().downLoadArray().size(), 1u);
            const auto task = m().downLoadArray().back();
            ASSERT_TRUE(waitFor([&] {
                status = task->taskStatus();
                return status == CacheModel::Finished || status == CacheModel::Failed;
            }));
            m().reset();
            server.dropHeld();
        }

        EXPECT_EQ(status, CacheModel::Failed) << "the task went on as if nothing were stored";
        EXPECT_TRUE(log.has(QStringLiteral("cannot be read"))) << log.joined();
        // The ended process's request for its next segment may land late; the restart asks
        // for none.
        EXPECT_LE(segmentRequests(), 2);
        EXPECT_TRUE(filesIn() == segmentsBefore)
            << "the stored segments changed: " << stored(folder) << " of 8 left as they were";
        struct stat st {};
        ASSERT_EQ(::lstat(recordName.constData(), &st), 0) << "the record was removed";
        if (c.fifo) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the record was replaced";
            ::unlink(recordName.constData());
        } else {
            EXPECT_EQ(st.st_mode & 07777, 0u) << "the record was replaced";
            EXPECT_EQ(fileBytes(recordPath), record);
        }
    }
}

} // namespace
