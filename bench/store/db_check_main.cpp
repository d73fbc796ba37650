// The cost of the damage check at open: a database with 10,000 rows of online watch history (and
// 300 download tasks), then the whole open the program runs at start (open, check, journal) and
// the check alone, each the median of several runs with the file in the page cache, as at a
// start soon after the last one.
#include "kit/db/Database.h"
#include "store/QRXDao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Cost {
    double wallMs; // median
    double cpuMs;  // median processor time of this process: what a busy machine does not change
};

// Times fn run by run, then sorts the wall and processor figures separately, so the two medians
// may come from different runs. With 15 runs the index 15 / 2 = 7 picks the eighth smallest; an
// even count would give the upper of the two middle values. runs must be at least 1, since an
// empty vector has no middle to read.
Cost cost(const std::function<void()>& fn, int runs = 15) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const std::clock_t cpuStart = std::clock();
        fn();
        // std::clock() counts the ticks of the whole process, so work that fn hands to other
        // threads and waits for is included. Ticks divided by CLOCKS_PER_SEC are seconds, hence
        // the factor 1000.
        cpu.push_back(1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("Documents/qrx.db");
    constexpr int kHistory = 10'000;
    {
        // This dao lives only in the enclosing block, so it is destroyed before the first
        // measurement opens the same path.
        store::QRXDao dao(path);
        if (!dao.dbInit())
            return 1;
        dao.createCacheMediaTable();
        dao.createPlayMediaTable();
        dao.createCacheMediaPlayTable();
        // One transaction covers both batches; otherwise SQLite would commit each of the 10,300
        // inserts on its own and filling would take far longer.
        dao.inTransaction([&](kit::db::Database& db, bool&) {
            kit::db::Statement history = db.prepare(
                "insert into playmedias (medianame,mediaindex,playurl,progress,addtime,mediaid) "
                "values (?1,?2,?3,?4,?5,?6)");
            for (int i = 0; i < kHistory; ++i) {
                // The statement is prepared once and reused, and SQLite refuses new bindings on a
                // statement that has been stepped but not reset.
                history.reset();
                history.bind(1, QStringLiteral("长河落日 第%1集").arg(i % 40 + 1))
                    .bind(2, QString::number(i % 40))
                    .bind(3, QStringLiteral("http://127.0.0.1:8360/vod/%1/index.m3u8").arg(i))
                    .bind(4, QString::number(i * 7 % 5400))
                    .bind(5, QString::number(1'765'000'000 + i))
                    .bind(6, QString::number(100'000 + i))
                    .run();
            }
            kit::db::Statement task = db.prepare(
                "insert into cachemedias (title,downurl,isok,cachestatus,localplayerurl,progress,"
                "mediatitle,vodid) values (?1,?2,'YES',5,?3,1000000,?4,?5)");
            for (int i = 0; i < 300; ++i) {
                task.reset();
                task.bind(1, QStringLiteral("第%1集").arg(i))
                    .bind(2, QStringLiteral("http://127.0.0.1:8360/vod/%1/index.m3u8").arg(i))
                    .bind(3, QStringLiteral("http://127.0.0.1/%1/movie.m3u8").arg(i))
                    .bind(4, QStringLiteral("长河落日"))
                    .bind(5, QString::number(i))
                    .run();
            }
        });
    }
    // Each run builds and destroys its own dao, so the figure covers teardown as well as opening.
    // The tables already exist by now.
    const Cost open = cost([&] {
        store::QRXDao dao(path);
        dao.dbInit();
    });
    const Cost check = cost([&] {
        kit::db::Database db;
        db.open(path);
        // Asked inside the timed function, so the check is counted whether open() or this call
        // does the work.
        if (db.isDamaged())
            std::printf("damaged: %s\n", qPrintable(db.lastError()));
    });
    const Cost schemaOnly = cost([&] {
        kit::db::Database db;
        db.open(path);
        // SQLite puts off reading a database file until a statement needs it, so opening alone
        // would measure almost nothing; this query forces the schema to be read.
        db.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    });
    std::printf("database of %d history rows, %lld KB (medians of 15)\n", kHistory,
                static_cast<long long>(QFileInfo(path).size() / 1024));
    std::printf("open as at start, with the damage check: %.1f ms (%.1f ms of processor)\n",
                open.wallMs, open.cpuMs);
    std::printf("open and check: %.1f ms (%.1f ms of processor)\n", check.wallMs, check.cpuMs);
    std::printf("open and read the schema only (the earlier check): %.1f ms (%.1f ms of "
                "processor)\n",
                schemaOnly.wallMs, schemaOnly.cpuMs);
    return 0;
}
