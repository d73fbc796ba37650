// A finished download whose home lost its database (removed, or a page of it damaged) is listed
// again from its folder at the next start and plays: the program itself on an X server of its
// own, against its local backend on 127.0.0.1, clicked as a user clicks (我的 → 我的缓存 → the
// title → its episode), once after that start and again after one more; and 去观看 on the play
// screen of the same episode plays the copy too. The start lists the folders before its local
// web server runs, so the address it writes must follow the server to where it answers.
//
// One listing per copy: a finished episode whose folder went, downloaded again from the play
// screen's download panel, is one row, not a twin of the hidden one; and where two rows name one
// folder (a title garbled into another episode's), deleting one listing leaves the folder to the
// other, which plays.
#include "BackendServer.h"
#include "OwnXServer.h"

#include "kit/db/Database.h"
#include "support/HlsFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using shelltest::waitReally;

// Where a finger goes in the 375 × 812 window, in points (the window's pixels).
const QPoint kMineTab(337, 755);     // 我的, the last of the tab bar's items
const QPoint kMyDownloads(187, 300); // 我的缓存, the second of the user centre's items
const QPoint kEpisodePlay(347, 116); // ▶ on the first episode's row of the title's list
const QPoint kGoWatch(254, 450);     // 去观看 of the alert over the play screen
const QPoint kDownloadIcon(301, 381); // the download icon below the player
const QPoint kFirstInPanel(50, 330);  // 第1集 in the download panel
const QPoint kEdit(340, 66);          // 编辑 on the title's list
const QPoint kSecondRow(187, 208);    // the second episode's row of the title's list
const QPoint kDelete(281, 758);       // 删除 on the select bar of the title's list

const QString kFirst = QStringLiteral("锦绣山河 第1集");
const QString kSecond = QStringLiteral("锦绣山河 第2集");
const QString kThird = QStringLiteral("锦绣山河 第3集");

struct Row {
    const char* name;
    bool damaged; // a page of the download table damaged, else the file removed
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Pages of a table, after folding the log into the file.
std::vector<qint64> pagesOf(const QString& path, const char* table, qint64* pageSize) {
    std::vector<qint64> pages;
    kit::db::Database db;
    if (!db.open(path) || !db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        return pages;
    auto size = db.prepare(QStringLiteral("PRAGMA page_size"));
    *pageSize = size.step() ? size.integer(0) : 0;
    auto st = db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype "
                                        "IN ('leaf', 'internal') ORDER BY pageno"));
    st.bind(1, QString::fromLatin1(table));
    while (st.step())
        pages.push_back(st.integer(0));
    return pages;
}

// A home the program runs on, on an X server of its own, against its backend; its downloads made
// by the download engine's helper.
class DownloadHome : public testing::Test {
protected:
    void SetUp() override {
        // 锦绣山河 第1集 is the demo05 folder: twenty seconds of moving pictures; demo06 is another
        // episode's.
        const fs::path media = fs::path(m_dir.path().toStdString()) / "media";
        for (const char* name : {"demo05", "demo06"}) {
            fs::create_directories(media / name);
            fs::copy(testsupport::HlsFixture::hundredSegments().dir, media / name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        backend::BackendOptions options;
        options.mediaDir = QString::fromStdString(media.string());
        options.openMedia = true; // the download helper sends no play key
        m_server = std::make_unique<backend::BackendServer>(options);
        ASSERT_GT(m_server->start(0), 0);
        m_server->replaceData("/App/Index/getPlayAdInfo", QJsonObject{}); // no pre-roll
        // No launch advertising: a start more than ten seconds after the last end (a busy
        // machine's) shows it, and it waits on its skip button where the clicks go to the tabs.
        for (const char* path : {"/App/Config/splashInfo", "/App/Config/splashInfo/"})
            m_server->replaceData(QString::fromLatin1(path), QJsonObject{});
        if (!m_x.start())
            GTEST_SKIP() << "no Xvfb here";
    }
    void TearDown() override {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished(5000);
        }
        if (m_server)
            m_server->stop();
    }

    QString home() const { return m_dir.filePath("home"); }
    QString downUrl(const char* media = "demo05") const {
        return m_server->baseUrl() + "/media/" + media + "/index.m3u8";
    }
    QString folderOf(const QString& title) const {
        return home() + "/Library/Caches/KKVMMedias/" + title;
    }

    // The home's download rows, id and title, in table order.
    std::vector<std::pair<qint64, QString>> rows() const {
        std::vector<std::pair<qint64, QString>> found;
        kit::db::Database db;
        if (!db.open(home() + "/Documents/qrx.db"))
            return found;
        db.setBusyTimeout(5000);
        auto st = db.prepare(QStringLiteral("SELECT id, title FROM cachemedias ORDER BY id"));
        while (st.step())
            found.emplace_back(st.integer(0), st.text(1));
        return found;
    }
    // How many download rows of `title` there are, and how many of them are finished.
    std::pair<int, int> rowsOf(const QString& title) const {
        std::pair<int, int> counts;
        kit::db::Database db;
        if (!db.open(home() + "/Documents/qrx.db"))
            return counts;
        db.setBusyTimeout(5000);
        auto st = db.prepare(QStringLiteral("SELECT isok FROM cachemedias WHERE title = ?"));
        st.bind(1, title);
        while (st.step()) {
            ++counts.first;
            counts.second += st.text(0) == QLatin1String("YES");
        }
        return counts;
    }

    // An episode downloaded whole into the home by the download engine, in a process of its own.
    bool download(const QString& episode = QStringLiteral("第1集"), const char* media = "demo05") {
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_HOME", home());
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.start(QStringLiteral(DOWNLOAD_HELPER_PATH),
                     {downUrl(media), QStringLiteral("锦绣山河"), episode,
                      QStringLiteral("https://www.velmora.example/")});
        const bool ended = helper.waitForFinished(90'000);
        if (!ended)
            helper.kill();
        m_log += helper.readAll();
        return ended && helper.exitCode() == 0;
    }

    // The program with the home, on the X server; true once its window is on screen.
    bool start(const QStringList& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_MPV_AO", "null");
        m_x.placeOn(env);
        env.remove("VELMORA_HOME");
        m_window.setProcessEnvironment(env);
        m_window.setProcessChannelMode(QProcess::MergedChannels);
        m_window.start(QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/src/velmora",
                       QStringList{"--home", home(), "--backend", m_server->baseUrl()} + extra);
        if (!m_window.waitForStarted(5000))
            return false;
        m_screen = std::make_unique<shelltest::XScreen>(m_x.display());
        return waitReally([&] { return !m_screen->windowTitled("velmora").isEmpty(); }, 60'000);
    }
    // SIGTERM, as a logout ends it.
    void end() {
        ::kill(pid_t(m_window.processId()), SIGTERM);
        if (!m_window.waitForFinished(20'000))
            m_window.kill();
        m_window.waitForFinished(5000);
        m_log += m_window.readAll();
    }

    QImage picture() {
        const QRect window = m_screen->windowTitled("velmora");
        return window.isEmpty() ? QImage() : m_screen->grab(window);
    }
    // Saves the window as <build>/screenshots/shell/listed_again_<name>_<what>.png, and returns
    // it.
    QImage shot(const QString& what) { return keep(what, picture()); }
    QImage keep(const QString& what, const QImage& image) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/shell";
        QDir().mkpath(folder);
        image.save(folder + "/listed_again_" + m_name + "_" + what + ".png");
        return image;
    }
    // How many pixels of `area` are of the blue the folder icon and the alert's buttons are drawn
    // in (the rest of those screens is white, grey or black).
    static int bluePixels(const QImage& image, QRect area) {
        int blue = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                blue += c.blue() > c.red() + 60 && c.blue() > c.green() + 20;
            }
        return blue;
    }
    // Waits until the window shows something (it is black until its first screen draws), then
    // until its picture stays the same for half a second (the screen pushed, its replies shown).
    void settle() {
        waitReally(
            [&] {
                const QImage now = picture();
                int lit = 0;
                for (int y = 0; y < now.height(); y += 8)
                    for (int x = 0; x < now.width(); x += 8)
                        lit += QColor(now.pixel(x, y)).lightness() > 60;
                return lit > 200;
            },
            60'000);
        QImage last = picture();
        QElapsedTimer still;
        still.start();
        waitReally(
            [&] {
                const QImage now = picture();
                if (now != last) {
                    last = now;
                    still.restart();
                }
                return still.elapsed() >= 500;
            },
            15'000);
    }
    // A click at `at` in the window; then the screens settle, unless it starts a picture that
    // never stands still.
    void click(QPoint at, bool settles = true) {
        const QRect window = m_screen->windowTitled("velmora");
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(m_screen->click(window.topLeft() + at));
        if (settles)
            settle();
    }

    // The window's middle, where the player draws its picture.
    static QRect middleOf(const QImage& image) {
        return QRect(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
    }
    // Whether most of the middle of `image` is not black (the player's controls dim the picture
    // while they show, so dim counts as lit).
    static bool middleLit(const QImage& image) {
        const QRect middle = middleOf(image);
        int lit = 0, all = 0;
        for (int y = middle.top(); y < middle.bottom(); y += 3)
            for (int x = middle.left(); x < middle.right(); x += 3, ++all)
                lit += image.pixelColor(x, y).lightness() > 25;
        return all > 0 && lit > all / 3;
    }

    // Whether the window plays moving pictures: its middle is lit, and the pictures change from
    // one look to the next. `seen` is the look that saw them move (the copy lasts 20 s, which a
    // busy machine may take to start it: a look after this one may find it ended).
    bool playsPictures(QImage* seen) {
        const auto moving = [&] {
            const QImage a = picture();
            waitReally([] { return false; }, 1000);
            const QImage b = picture();
            if (a.isNull() || a.size() != b.size() || !middleLit(a) || !middleLit(b))
                return false;
            *seen = b;
            const QRect middle = middleOf(a);
            int changed = 0, all = 0;
            for (int y = middle.top(); y < middle.bottom(); y += 3)
                for (int x = middle.left(); x < middle.right(); x += 3, ++all)
                    changed += std::abs(a.pixelColor(x, y).lightness() -
                                        b.pixelColor(x, y).lightness()) > 8;
            return changed > all / 100;
        };
        // The player starts in a process of its own: a few seconds on a quiet machine, but with
        // every CPU busy (the whole suite and a load beside it) it once took over 27 s. Two looks
        // that saw it move are the answer: a last look after them may fall in a second where a
        // busy machine drew no new frame.
        bool moved = false;
        waitReally([&] { return moved = moved || moving(); }, 90'000);
        return moved;
    }

    // 我的 → 我的缓存 → the title's row, found by its finished-folder icon: the first row, below
    // the banner once the banner's reply is in (86 points), at the top before. False when no
    // title is listed.
    bool openTitleInMyDownloads(const QString& when) {
        click(kMineTab);
        click(kMyDownloads);
        QPoint row;
        waitReally(
            [&] {
                const QImage shown = picture();
                for (const int banner : {86, 0})
                    if (bluePixels(shown, QRect(15, 104 + banner, 52, 52)) > 500) {
                        row = QPoint(187, 130 + banner);
                        return true;
                    }
                return false;
            },
            30'000);
        shot(when + "_my_downloads");
        if (row.isNull())
            return false;
        click(row);
        return true;
    }

    // 我的 → 我的缓存 → the title's row → its episode's row.
    void playFromMyDownloads(const QString& when) {
        if (!openTitleInMyDownloads(when)) {
            ADD_FAILURE() << when.toStdString() << ": 我的缓存 lists no title";
            return;
        }
        click(kEpisodePlay, false);
        QImage playing;
        EXPECT_TRUE(playsPictures(&playing))
            << when.toStdString() << ": the copy plays no pictures\n"
            << m_log.toStdString() << m_window.readAll().toStdString();
        EXPECT_TRUE(middleLit(keep(when + "_playing", playing)))
            << when.toStdString() << ": no picture";
    }

    QTemporaryDir m_dir;
    std::unique_ptr<backend::BackendServer> m_server;
    shelltest::OwnXServer m_x;
    std::unique_ptr<shelltest::XScreen> m_screen;
    QProcess m_window;
    QByteArray m_log;
    QString m_name; // of the screenshots
};

class DownloadListedAgain : public DownloadHome, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        m_name = QString::fromLatin1(GetParam().name);
        DownloadHome::SetUp();
    }
};

TEST_P(DownloadListedAgain, PlaysFromMyDownloadsAndFromThePlayScreen) {
    ASSERT_TRUE(download()) << m_log.toStdString();
    const QString db = home() + "/Documents/qrx.db";
    if (GetParam().damaged) {
        qint64 pageSize = 0;
        const auto pages = pagesOf(db, "cachemedias", &pageSize);
        ASSERT_FALSE(pages.empty());
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((pages[0] - 1) * pageSize));
        ASSERT_EQ(file.write(QByteArray(int(pageSize), char(0xa5))), pageSize);
    } else {
        for (const char* part : {"", "-wal", "-shm"})
            QFile::remove(db + QLatin1String(part));
    }

    // The start that lists the folder again, then one more.
    for (const char* when : {"first_start", "next_start"}) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(start()) << m_log.toStdString();
        settle();
        playFromMyDownloads(QString::fromLatin1(when));
        end();
    }
    EXPECT_TRUE(m_log.contains("again from its folder (finished)")) << m_log.toStdString();

    // The title's play screen offers the copy: 去观看 plays it.
    ASSERT_TRUE(start({"--open-url", "qevideo://video?vodId=1011"})) << m_log.toStdString();
    // The offer's 去观看 is drawn in the alert's blue once the title's details are in (the
    // screen's loading indicator never stands still, so a busy machine may show it long after).
    const QRect goWatch(kGoWatch - QPoint(30, 12), QSize(60, 24));
    waitReally([&] { return bluePixels(picture(), goWatch) > 20; }, 60'000);
    EXPECT_GT(bluePixels(shot("go_watch_offer"), goWatch), 20) << "no 去观看 offered";
    click(kGoWatch, false);
    QImage playing;
    EXPECT_TRUE(playsPictures(&playing)) << "去观看 plays no pictures\n"
                                         << m_log.toStdString() << m_window.readAll().toStdString();
    EXPECT_TRUE(middleLit(keep("go_watch_playing", playing))) << "去观看: no picture";
    end();
    EXPECT_FALSE(m_log.contains("refused input")) << m_log.toStdString();
}

const Row kRows[] = {{"DatabaseRemoved", false}, {"DownloadTablePageDamaged", true}};

INSTANTIATE_TEST_SUITE_P(Homes, DownloadListedAgain, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return row.param.name; });

class DownloadListings : public DownloadHome {
protected:
    void SetUp() override {
        m_name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        DownloadHome::SetUp();
    }
};

// The user frees space by emptying the caches folder: the finished 第1集 is hidden at the next
// start, and downloaded again from the play screen it is one row, which plays.
TEST_F(DownloadListings, ACopyWhoseFolderWentDownloadedAgainIsOneRow) {
    ASSERT_TRUE(download()) << m_log.toStdString();
    ASSERT_TRUE(QDir(folderOf(kFirst)).removeRecursively());

    ASSERT_TRUE(start({"--open-url", "qevideo://video?vodId=1011"})) << m_log.toStdString();
    QImage playing;
    ASSERT_TRUE(playsPictures(&playing)) << "the title plays\n" << m_log.toStdString();
    click(kDownloadIcon);
    shot("download_panel");
    click(kFirstInPanel, false);
    // Finished once its playlist is written and its row says so.
    EXPECT_TRUE(waitReally(
        [&] {
            const auto [all, finished] = rowsOf(kFirst);
            return QFileInfo::exists(folderOf(kFirst) + "/movie.m3u8") && all > 0 &&
                   finished == all;
        },
        120'000))
        << "the download did not finish";
    end();
    EXPECT_EQ(rowsOf(kFirst), std::make_pair(1, 1)) << "one finished row of 第1集";

    ASSERT_TRUE(start()) << m_log.toStdString();
    settle();
    playFromMyDownloads(QStringLiteral("next_start"));
    end();
}

// A page of the download table changed under the database's own check: 第3集's row reads
// 第2集, so two rows name 第2集's folder and 第3集's folder, named by none, is listed again from
// its record. Deleting the garbled listing keeps 第2集's folder, and the listings left play.
TEST_F(DownloadListings, DeletingOneOfTwoListingsOfAFolderLeavesItToTheOther) {
    ASSERT_TRUE(download(QStringLiteral("第2集"), "demo05")) << m_log.toStdString();
    ASSERT_TRUE(download(QStringLiteral("第3集"), "demo06")) << m_log.toStdString();
    {
        kit::db::Database db;
        ASSERT_TRUE(db.open(home() + "/Documents/qrx.db"));
        auto st = db.prepare(QStringLiteral("UPDATE cachemedias SET title = ? WHERE title = ?"));
        st.bind(1, kSecond);
        st.bind(2, kThird);
        ASSERT_TRUE(st.run());
    }

    ASSERT_TRUE(start()) << m_log.toStdString();
    settle();
    const auto before = rows();
    ASSERT_EQ(before.size(), 3u) << "第3集's folder is listed again";
    ASSERT_TRUE(openTitleInMyDownloads(QStringLiteral("before"))) << "我的缓存 lists no title";
    shot("title_list");
    // 编辑, the second 第2集 (the garbled row), 删除.
    click(kEdit);
    click(kSecondRow);
    shot("ticked");
    click(kDelete);
    shot("deleted");
    EXPECT_TRUE(waitReally([&] { return rows().size() == 2; }, 20'000));
    const auto after = rows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]) << "the real 第2集 keeps its row";
    EXPECT_EQ(after[1], before[2]) << "第3集 keeps its row";
    EXPECT_TRUE(QFileInfo::exists(folderOf(kSecond) + "/movie.m3u8")) << "第2集 keeps its folder";
    EXPECT_TRUE(QFileInfo::exists(folderOf(kThird) + "/movie.m3u8")) << "第3集 keeps its folder";

    // What stays listed plays: the first row is 第2集.
    click(kEpisodePlay, false);
    QImage playing;
    EXPECT_TRUE(playsPictures(&playing)) << "第2集 plays no pictures\n"
                                         << m_log.toStdString() << m_window.readAll().toStdString();
    EXPECT_TRUE(middleLit(keep("playing", playing)));
    end();
}

} // namespace
