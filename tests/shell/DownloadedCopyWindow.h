// The program itself with a home that holds a finished download of 锦绣山河 第1集 (twenty seconds
// of moving pictures), on an X server of its own, against its local backend on 127.0.0.1, clicked
// as a user clicks: 我的 → 我的缓存 → the title → its episode. The download is made by the download
// engine's helper; the program may run as an ordinary user, who cannot have port 80 for its local
// web server and cannot read a file whose mode says so.
#pragma once

#include "ProgramWindow.h"

#include "kit/db/Database.h"
#include "support/HlsFixture.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace shelltest {

// Pixels of `area` in the orange of a title list's ▶ and of a ticked row's mark.
inline int orangePixels(const QImage& image, const QRect& area) {
    int orange = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            orange += c.red() > 230 && c.green() > 140 && c.green() < 200 && c.blue() < 110;
        }
    return orange;
}
// The rows a title's list draws: each 80 points high from the top of the list, with its ▶ at
// the right.
inline int rowsDrawn(const QImage& image) {
    int rows = 0;
    while (orangePixels(image, QRect(335, 104 + 80 * rows, 24, 24)) > 100)
        ++rows;
    return rows;
}

class DownloadedCopyWindow : public ProgramWindow {
protected:
    // Where a finger goes in the 375 × 812 window, in points (the window's pixels).
    static constexpr QPoint kMineTab{337, 755}; // 我的, the last of the tab bar's items
    static constexpr QPoint kMyDownloads{187,
                                         300}; // 我的缓存, the second of the user centre's items
    static constexpr QPoint kEpisodePlay{347, 116};  // ▶ on the first episode's row of the title
    static constexpr QPoint kGoWatch{254, 450};      // 去观看 of the alert over the play screen
    static constexpr QPoint kDownloadIcon{301, 381}; // the download icon below the player
    static constexpr QPoint kFirstInPanel{50, 330};  // 第1集 in the download panel
    static constexpr QPoint kCacheList{187, 755}; // 查看缓存列表 at the download panel's foot
    static constexpr QPoint kEdit{340, 66};       // 编辑 on the title's list
    static constexpr QPoint kFirstRow{187, 128};  // the first episode's row of the title's list
    static constexpr QPoint kDelete{281, 758};    // 删除 on the select bar of the title's list

    void SetUp() override {
        namespace fs = std::filesystem;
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
        ASSERT_NO_FATAL_FAILURE(startBackend(options));
        m_server->replaceData("/App/Index/getPlayAdInfo", QJsonObject{}); // no pre-roll
        if (!m_x.start())
            GTEST_SKIP() << "no Xvfb here";
    }

    QString downUrl(const char* media = "demo05") const {
        return m_server->baseUrl() + "/media/" + media + "/index.m3u8";
    }
    QString folderOf(const QString& title) const {
        return home() + "/Library/Caches/KKVMMedias/" + title;
    }
    // The downloaded copy's playlist, empty before the download.
    QString copyPlaylist() const {
        QDirIterator it(home() + "/Library/Caches/KKVMMedias", {QStringLiteral("movie.m3u8")},
                        QDir::Files | QDir::System, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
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

    // Later starts run the program as an ordinary user ("nobody" when the tests run as root),
    // who is given the home. False when no such user can be had.
    bool asOrdinaryUser() {
        if (::geteuid() != 0)
            return true;
        const passwd* user = ::getpwnam("nobody");
        if (!user)
            return false;
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
        // The user's own folders, as a session would have them.
        for (const char* folder : {"user-home", "user-runtime"}) {
            QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
            ::chmod(m_dir.filePath(QString::fromLatin1(folder)).toLocal8Bit().constData(), 0700);
        }
        const std::string top = m_dir.path().toStdString();
        bool given = ::chown(top.c_str(), m_uid, m_gid) == 0;
        for (const QString& root :
             {home(), m_dir.filePath("user-home"), m_dir.filePath("user-runtime")}) {
            given = given && ::chown(root.toLocal8Bit().constData(), m_uid, m_gid) == 0;
            QDirIterator it(root,
                            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (given && it.hasNext())
                given = ::lchown(it.next().toLocal8Bit().constData(), m_uid, m_gid) == 0;
        }
        m_ordinary = given;
        return given;
    }

    // The program with the home, on the X server; true once its window is on screen.
    bool start(const QStringList& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_MPV_AO", "null");
        m_x.placeOn(env);
        env.remove("VELMORA_HOME");
        if (m_ordinary) {
            env.insert("HOME", m_dir.filePath("user-home"));
            env.insert("XDG_RUNTIME_DIR", m_dir.filePath("user-runtime"));
            env.remove("XDG_CACHE_HOME");
            env.remove("XDG_CONFIG_HOME");
            env.remove("XDG_DATA_HOME");
            const uid_t uid = m_uid;
            const gid_t gid = m_gid;
            m_window.setChildProcessModifier([uid, gid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(126);
            });
        }
        return launch(env, extra);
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

    // Whether the window plays moving pictures within `ms`: its middle is lit, and the pictures
    // change from one look to the next. `seen` is the look that saw them move (the copy lasts
    // 20 s, which a busy machine may take to start it: a look after this one may find it ended).
    bool playsPictures(QImage* seen, int ms = 90'000) {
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
        waitReally([&] { return moved = moved || moving(); }, ms);
        return moved;
    }

    // 我的 → 我的缓存 → the title's row (see openListedTitle). False when no title is listed.
    bool openTitleInMyDownloads(const QString& when) {
        click(kMineTab);
        click(kMyDownloads);
        return openListedTitle(when);
    }
    // On 我的缓存 (or the same list the play screen's 查看缓存列表 opens), the title's row, found
    // by its finished-folder icon: the first row, below the banner once the banner's reply is in
    // (86 points), at the top before. False when no title is listed.
    bool openListedTitle(const QString& when) {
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
    // The same, then ▶ on its episode's row, which opens the copy in full screen (the window
    // turns landscape).
    void openFromMyDownloads(const QString& when) {
        if (!openTitleInMyDownloads(when)) {
            ADD_FAILURE() << when.toStdString() << ": 我的缓存 lists no title";
            return;
        }
        click(kEpisodePlay, false);
    }
    // The same, and the copy plays.
    void playFromMyDownloads(const QString& when) {
        openFromMyDownloads(when);
        QImage playing;
        EXPECT_TRUE(playsPictures(&playing))
            << when.toStdString() << ": the copy plays no pictures\n"
            << m_log.toStdString() << m_window.readAll().toStdString();
        EXPECT_TRUE(middleLit(keep(when + "_playing", playing)))
            << when.toStdString() << ": no picture";
    }

    bool m_ordinary = false; // the program runs as m_uid
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace shelltest
