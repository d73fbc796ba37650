// The local database's rows: the writes and reads of download tasks, local positions and online
// resume data (the file's opening and schema are in QRXDao.cpp).
#include "store/QRXDao.h"

#include "kit/core/Clock.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace store {

using kit::db::Database;
using kit::db::Statement;
using Tx = KeptWrites::Tx;
using Write = KeptWrites::Write;
using Outcome = KeptWrites::Outcome;

namespace {

// Values are bound as text, formatted as the rows have always been written, so that integer
// columns keep integers through SQLite's affinity and the added text columns hold text.
QString integerText(qint64 v) {
    return QString::number(v);
}

// NaN and infinity become 0, so the text bound is always a plain decimal number. "%lf" gives six
// digits after the point, so 0.25 is written as "0.250000" and anything finer is lost.
QString fractionText(double v) {
    if (!std::isfinite(v))
        v = 0;
    return QString::asprintf("%lf", v);
}

// A task's progress is kept as progress x 10000, truncated toward zero; it is read back as a
// 32-bit integer, so it is kept within that range.
QString progressText(double progress) {
    // A progress of 12.5 is stored as "125000" and a complete 100 as "1000000"; readTask() divides
    // by the same 10000, so the two must change together.
    double scaled = progress * 10000;
    if (!std::isfinite(scaled))
        scaled = 0;
    // The clamp comes before the cast to qint64, because casting a double outside the integer's
    // range is undefined. It also keeps the qint32 cast in readTask() from wrapping a large value
    // into a negative one.
    scaled = std::clamp(std::trunc(scaled), double(std::numeric_limits<qint32>::min()),
                        double(std::numeric_limits<qint32>::max()));
    return integerText(qint64(scaled));
}

// Readers compare the column with exactly "YES", so any other text counts as not finished. A
// change of spelling here would make rows already stored read as unfinished.
QString yesNo(bool v) {
    return v ? QStringLiteral("YES") : QStringLiteral("NO");
}

// A plain cast would turn a stored -1 into the largest quint64, a position far beyond any title's
// length; negative values read as 0 instead.
quint64 nonNegative(qint64 v) {
    return v < 0 ? 0 : quint64(v);
}

// Turns the row `st` stands on into a task. Columns are found by name, so the query must select
// them all, as getAllCacheMedias() does with "select *", and step() must have returned true first.
CacheMediaRow readTask(const Statement& st) {
    CacheMediaRow t;
    t.vod_title = st.text("title");
    t.downUrl = st.text("downurl");
    t.isok = st.text("isok") == QLatin1String("YES");
    t.taskStatus = st.integer("cachestatus");
    t.localPlayUrl = st.text("localplayerurl");
    const float progress = float(qint32(st.integer("progress"))) / 10000.0f;
    t.progress = progress;
    t.vod_mediaTitle = st.text("mediatitle");
    t.vod_id = st.text("vodid");
    t.fileSize = st.number("filesize");
    t.localPlayProgress = st.number("localplayprogress");
    t.curTime = nonNegative(st.integer("curTime"));
    t.totalTime = nonNegative(st.integer("totalTime"));
    t.mediaIndex = st.integer("mediaindex");
    t.rowId = st.integer("id");
    // A stored progress of 100 or more means the download completed, whatever else the row says.
    if (progress >= 100.0f) {
        // Only the returned task is corrected; the stored row keeps its own cachestatus and isok.
        // Code that tests the isok column directly, as selectLocalHasCacheWithUrl() does, does not
        // get this correction.
        t.taskStatus = 5;
        t.isok = true;
    }
    return t;
}

} // namespace

namespace {

const QString kCacheMedias = QStringLiteral("cachemedias");
// The order is shared with insertValues(), which pairs values with these names by position, and
// with the slice taken in updateCacheMediaWithModel(). Keep the list free of spaces: columnsOf()
// splits it at the commas and does not trim. The column localplayprogress is not here, as only
// updateCacaheMediaWithPlayCacheModel() writes it.
const QString kCacheMediaColumns =
    QStringLiteral("title,downurl,isok,cachestatus,localplayerurl,progress,mediatitle,vodid,"
                   "filesize,curTime,totalTime,mediaindex");

// "table.column" for each of `columns` (comma-separated): what a keyed write declares.
QSet<QString> columnsOf(const QString& table, const QString& columns) {
    // For "cacheplaymedias" and "progress,totaltime" this gives "cacheplaymedias.progress" and
    // "cacheplaymedias.totaltime".
    QSet<QString> named;
    for (const QString& column : columns.split(QLatin1Char(',')))
        named.insert(table + QLatin1Char('.') + column);
    return named;
}

// One value for each name in kCacheMediaColumns, in the same order. A column added to one must be
// added to the other at the same place, or values land in the wrong columns.
QList<QString> insertValues(const CacheMediaRow& t) {
    return {t.vod_title,
            t.downUrl,
            yesNo(t.isok),
            integerText(t.taskStatus),
            t.localPlayUrl,
            progressText(t.progress),
            t.vod_mediaTitle,
            t.vod_id,
            fractionText(t.fileSize),
            integerText(qint64(t.curTime)),
            integerText(qint64(t.totalTime)),
            integerText(t.mediaIndex)};
}

} // namespace

bool QRXDao::insertCacheModelWithModel(const CacheMediaRow& t) {
    Write w;
    // The "(...)" makes this a description and not a statement that could run; the insert itself
    // is made by tx.insert() in the body, from the column list and the values.
    w.sql = QStringLiteral("insert into cachemedias (%1) values (...)").arg(kCacheMediaColumns);
    w.what = QStringLiteral("the new download row of ") + t.vod_title;
    // The values are copied into the body, since a kept write runs after this call has returned,
    // when `t` may be gone. No key is set, so unlike a save this write does not ask to be replaced
    // by a later one.
    w.body = [values = insertValues(t)](Tx& tx) {
        return tx.insert(kCacheMedias, kCacheMediaColumns, values);
    };
    return writeOrKeep(std::move(w)) != Outcome::Failed;
}

// Saves by title, so every row with that title gets the same values. A kept save counts as success
// here, and the caller cannot tell it from one already in the file.
bool QRXDao::updateCacheMediaWithModel(const CacheMediaRow& t,
                                       const std::function<bool()>& insertWhenMissing) {
    Write w;
    w.sql = QStringLiteral("update cachemedias set downurl=?,isok=?,cachestatus=?,"
                           "localplayerurl=?,progress=?,mediatitle=?,vodid=?,"
                           "filesize=? where title=?");
    // Every save of a task writes the same columns of its row: the last one kept is enough.
    w.key = QStringLiteral("task\n") + t.vod_title;
    // All the insert's columns are declared, more than the update sets, because the same write may
    // end up inserting the whole row.
    w.columns = columnsOf(kCacheMedias, kCacheMediaColumns);
    w.what = QStringLiteral("a save of the download row of ") + t.vod_title;
    // Both value lists are built now, as the choice between update and insert is made only when
    // the write runs.
    const QList<QString> inserted = insertValues(t);
    // The insert's columns from downurl to filesize, then the title the row is found by.
    const QList<QString> values = inserted.mid(1, 8) << t.vod_title;
    // `insertWhenMissing` is copied into the body and may be asked long after this call when the
    // write is kept, so whatever it refers to must live that long. The update leaves curTime,
    // totalTime and mediaindex alone: a save of the download does not overwrite a watched position
    // stored meanwhile.
    w.body = [sql = w.sql, values, inserted, insertWhenMissing](Tx& tx) {
        return tx.updateOrInsert(sql, values, kCacheMedias, kCacheMediaColumns, inserted,
                                 insertWhenMissing);
    };
    return writeOrKeep(std::move(w)) != Outcome::Failed;
}

// Several rows may share a title, hence a list. It is also empty when the database is not open, so
// an empty answer alone does not prove that the title has no row.
std::vector<qint64> QRXDao::cacheMediaRowIdsWithTitle(const QString& title) {
    std::vector<qint64> ids;
    inDatabase([&](Database& db) {
        Statement st = prepare(db, QStringLiteral("select id from cachemedias where title=?"));
        st.bind(1, title);
        while (st.step())
            ids.push_back(st.integer(0));
    });
    return ids;
}

std::optional<QStringList> QRXDao::cacheMediaTitles() {
    std::optional<QStringList> titles;
    // step() returns false both at the end of the rows and on an error, so ok() decides whether
    // the list is complete. It is gathered in `read` and handed over only then; an empty table
    // gives an empty list, not nullopt. Duplicate titles stay in it.
    inDatabase([&](Database& db) {
        Statement st = prepare(db, QStringLiteral("select id, title from cachemedias"));
        QStringList read;
        while (st.step())
            read << st.text(1);
        if (st.ok())
            titles = read;
        else
            qWarning("qrx.db: %s", qPrintable(db.lastError()));
    });
    return titles;
}

// An empty list answers true at once, even when the database is not open.
bool QRXDao::deleteCacheMediaRows(const std::vector<qint64>& rowIds, const QString& title) {
    if (rowIds.empty())
        return true;
    Write w;
    // "is" rather than "=" lets a null title match a row whose title is null; in SQL, "=" with a
    // null on either side is never true.
    w.sql = QStringLiteral("delete from cachemedias where id=? and title is ?");
    QStringList ids;
    for (const qint64 id : rowIds)
        ids << QString::number(id);
    // Both parts go into one arg() call, so a title that itself contains "%1" is not taken for a
    // placeholder. Rows 3 and 7 of title A read as "the deletion of the download rows 3,7 of A".
    w.what = QStringLiteral("the deletion of the download rows %1%2")
                 .arg(ids.join(QLatin1Char(',')),
                      title.isNull() ? QString() : QStringLiteral(" of ") + title);
    // Written after a lock, only the rows it deleted in the copy, with the titles they had.
    w.body = [rowIds, title](Tx& tx) {
        return tx.deleteRows(kCacheMedias, rowIds, QStringLiteral("title"), title);
    };
    // Stricter than the saves above: only a deletion already in the file counts, so a caller that
    // gets false must not treat the rows as gone.
    return writeOrKeep(std::move(w)) == Outcome::Written;
}

namespace {

// Rows are found by the copy's address, which is why moveLocalPlayUrlsToHost() has to rewrite it
// in both tables. The placeholders follow the order of localPositionValues().
const QString kUpdateLocalPosition =
    QStringLiteral("update cachemedias set localplayprogress=? ,curTime=?,totalTime=? where "
                   "localplayerurl=?");

// The values for kUpdateLocalPosition, in its order. A copy watched for 30 of 120 gives
// "0.250000", "30", "120" and then the address.
QList<QString> localPositionValues(const CacheMediaRow& t) {
    // A copy of unknown duration has watched nothing rather than an undefined fraction.
    const double fraction = t.totalTime == 0 ? 0.0 : double(float(t.curTime) / float(t.totalTime));
    return {fractionText(fraction), integerText(qint64(t.curTime)),
            integerText(qint64(t.totalTime)), t.localPlayUrl};
}

} // namespace

void QRXDao::insertCacheMediaWithPlayCacheModel(const CacheMediaRow& t) {
    Write w;
    w.sql = QStringLiteral("insert into cacheplaymedias (playurl,progress,totaltime) values (...)");
    w.what = QStringLiteral("the new position row of ") + t.localPlayUrl;
    // Only the address is taken from the task. The row starts at position 0 with total 0, whatever
    // curTime and totalTime hold; updateCacaheMediaWithPlayCacheModel() fills them in.
    w.body = [url = t.localPlayUrl](Tx& tx) {
        return tx.insert(QStringLiteral("cacheplaymedias"),
                         QStringLiteral("playurl,progress,totaltime"),
                         {url, QStringLiteral("0"), QStringLiteral("0")});
    };
    writeOrKeep(std::move(w));
}

// Stores the position twice: with the watched fraction in the copy's download row, and as plain
// numbers in its cacheplaymedias row. A total of 0 means the duration is not known yet, and
// returning early keeps it from overwriting a good position.
void QRXDao::updateCacaheMediaWithPlayCacheModel(const CacheMediaRow& t) {
    if (t.totalTime == 0)
        return;
    // Both places of the copy's position in one write, so that a later one replaces it whole.
    Write w;
    // The prefix keeps these keys apart from those of task saves and title positions, so that
    // writes of different kinds never replace one another even if the text after it is equal.
    w.key = QStringLiteral("copy position\n") + t.localPlayUrl;
    w.what = QStringLiteral("the position of ") + t.localPlayUrl;
    w.columns = columnsOf(kCacheMedias, QStringLiteral("localplayprogress,curTime,totalTime")) +
                columnsOf(QStringLiteral("cacheplaymedias"), QStringLiteral("progress,totaltime"));
    w.sql = QStringLiteral("update cacheplaymedias set progress=?, totaltime=? where playurl=?");
    // The body returns false only when a statement met a lock. If the download row's update fails
    // for another reason, the second statement still runs; if that one fails without a lock, the
    // body still returns true, so what the first wrote is not rolled back.
    w.body = [sql = w.sql, row = localPositionValues(t),
              values = QList<QString>{integerText(qint64(t.curTime)),
                                      integerText(qint64(t.totalTime)), t.localPlayUrl}](Tx& tx) {
        // Each place is written even when the other cannot be (a copy's position outlives its
        // download row); only a lock keeps the pair for later.
        if (!tx.run(kUpdateLocalPosition, row) && tx.wasBusy())
            return false;
        return tx.run(sql, values) || !tx.wasBusy();
    };
    writeOrKeep(std::move(w));
}

// The name is percent-encoded whole, "/" included, so it stays one path segment: "My Film" becomes
// "My%20Film". Passing both parts to a single arg() call keeps such a "%20" from being read as a
// placeholder. The result is a lookup key as well as an address, so any change of its form orphans
// the positions already stored.
QString QRXDao::localPlayUrl(const QString& host, const QString& folderName) {
    // Before the server runs its host is not known yet: the default one stands in, and the
    // server's start moves the address to where it answers.
    return QStringLiteral("http://%1/%2/movie.m3u8")
        .arg(host.isEmpty() ? QStringLiteral("127.0.0.1") : host,
             QString::fromLatin1(QUrl::toPercentEncoding(folderName)));
}

QString QRXDao::localPlayUrlOnHost(const QString& url, const QString& host) {
    // Every address localPlayUrl() writes, on any port, and those an earlier build wrote with no
    // host at all ("http:///...").
    static const QRegularExpression local(QStringLiteral("^http://(127\\.0\\.0\\.1)?(:[0-9]+)?/"));
    // The pattern takes in the slash after the host, which is added again below; the rest of the
    // path is kept as it is. An address on port 8080 thus becomes the same path on port 9090. A
    // longer host name that merely begins with the loopback address does not match, because a port
    // or a slash must follow.
    const auto match = local.match(url);
    // An empty host changes nothing; otherwise a usable address would be replaced by one without a
    // host.
    if (!match.hasMatch() || host.isEmpty())
        return url;
    return QStringLiteral("http://") + host + QLatin1Char('/') + url.mid(match.capturedLength());
}

void QRXDao::moveLocalPlayUrlsToHost(const QString& host) {
    Write w;
    w.sql = QStringLiteral("update cachemedias set localplayerurl=? where rowid=?");
    // The rows are read as it is written: a kept move finds the rows written before it.
    w.body = [host](Tx& tx) {
        // Both tables are moved in one write. If only one were, a download row and its position
        // would have different addresses and the position could no longer be found from the copy.
        for (const auto& [table, column] : {std::pair{"cachemedias", "localplayerurl"},
                                            std::pair{"cacheplaymedias", "playurl"}}) {
            // The changes are collected first and the select is closed at the end of its block, so
            // no table is updated while it is still being read.
            std::vector<std::pair<qint64, QString>> moved;
            {
                Statement st = tx.select(QStringLiteral("select rowid, %1 from %2")
                                             .arg(QLatin1String(column), QLatin1String(table)));
                while (st.step()) {
                    const QString url = st.text(1);
                    const QString now = localPlayUrlOnHost(url, host);
                    // Rows already on this host are skipped, so repeating the move with the same
                    // host updates nothing.
                    if (now != url)
                        moved.emplace_back(st.integer(0), now);
                }
            }
            for (const auto& [row, url] : moved) {
                // The row number is bound as text like all values here; SQLite converts it for the
                // comparison because rowid has integer affinity. A failed update ends the whole
                // move, so a half-moved set is not reported as done.
                if (!tx.run(QStringLiteral("update %1 set %2=? where rowid=?")
                                .arg(QLatin1String(table), QLatin1String(column)),
                            {url, QString::number(row)}))
                    return false;
            }
        }
        return true;
    };
    writeOrKeep(std::move(w));
}

void QRXDao::insertPlayModelWithPlayUrl(const QString& url, const model::MediaModel& m,
                                        quint64 progress) {
    Write w;
    w.sql = QStringLiteral(
        "insert into playmedias (medianame,mediaindex,playurl,progress,addtime,mediaid) "
        "values (...)");
    w.what = QStringLiteral("the new history row of title ") + m.vod_id;
    // The time is taken now, not when a kept write reaches the file, so "last played" follows the
    // order of playing even after a lock.
    w.body = [values = QList<QString>{m.vod_name, m.play_index, url, integerText(qint64(progress)),
                                      integerText(kit::nowSeconds()), m.vod_id}](Tx& tx) {
        return tx.insert(QStringLiteral("playmedias"),
                         QStringLiteral("medianame,mediaindex,playurl,progress,addtime,mediaid"),
                         values);
    };
    writeOrKeep(std::move(w));
}

// Updates the title's history by media id and moves it to the front through a new addtime. There
// is no fallback to an insert: a title without a row needs insertPlayModelWithPlayUrl() first.
void QRXDao::updatePlayMediaWithPlayUrl(const QString& url, const model::MediaModel& m,
                                        quint64 progress) {
    Write w;
    w.sql = QStringLiteral(
        "update playmedias set progress=?,mediaindex=?,addtime=?,playurl=?,medianame=? "
        "where mediaid=?");
    // One key per title, not per episode, so of several kept saves the last one stands, with its
    // episode, address and time together.
    w.key = QStringLiteral("title position\n") + m.vod_id;
    w.columns = columnsOf(QStringLiteral("playmedias"),
                          QStringLiteral("progress,mediaindex,addtime,playurl,medianame"));
    w.what = QStringLiteral("the history of title ") + m.vod_id;
    w.body = [sql = w.sql, values = QList<QString>{integerText(qint64(progress)), m.play_index,
                                                   integerText(kit::nowSeconds()), url, m.vod_name,
                                                   m.vod_id}](Tx& tx) {
        return tx.run(sql, values);
    };
    writeOrKeep(std::move(w));
}

namespace {
// The "progress" of the last row a query returns (the latest write wins), none without rows.
std::optional<qint64> lastProgress(Statement& st) {
    // Goes through every row and overwrites the value each time; the queries used with it have no
    // "order by", so the last row is the last in the order SQLite returns them.
    std::optional<qint64> progress;
    while (st.step())
        progress = st.integer("progress");
    return progress;
}
} // namespace

void QRXDao::selectCacheMediaProgressInTableWithUrl(const QString& url,
                                                    const std::function<void(qint64)>& success,
                                                    const std::function<void()>&) {
    inDatabase([&](Database& db) {
        // The statement is closed at the end of the inner block, before the callback runs, so that
        // a callback which writes to the same table meets no open read.
        std::optional<qint64> progress;
        {
            Statement st =
                prepare(db, QStringLiteral("select * from cacheplaymedias where playurl=?"));
            st.bind(1, url);
            progress = lastProgress(st);
        }
        // Without a row the callback still runs and gets 0, the same as for a stored position of
        // 0.
        if (success)
            success(progress.value_or(0));
    });
}

void QRXDao::selectPlayProgressInTableWithMediaId(const QString& mediaId,
                                                  const std::function<void(qint64)>& success,
                                                  const std::function<void()>&) {
    inDatabase([&](Database& db) {
        // Works as the lookup by address above, with the statement closed before the callback and
        // 0 when the title has no row.
        std::optional<qint64> progress;
        {
            Statement st = prepare(db, QStringLiteral("select * from playmedias where mediaid=?"));
            st.bind(1, mediaId);
            progress = lastProgress(st);
        }
        if (success)
            success(progress.value_or(0));
    });
}

// Takes the newest row by addtime, so when a title has several, its most recent episode is
// returned. A null string stands for no row, and also for a database that is not open.
QString QRXDao::selectHavePlayProgressInTableWithModel(const model::MediaModel& m) {
    QString index;
    inDatabase([&](Database& db) {
        Statement st = prepare(
            db, QStringLiteral(
                    "select * from playmedias where mediaid=? ORDER BY addtime DESC LIMIT 1"));
        st.bind(1, m.vod_id);
        if (st.step())
            index = st.text("mediaindex");
    });
    return index;
}

void QRXDao::selectLastPlayMediaSuccess(const std::function<void(model::MediaModelPtr)>& success,
                                        const std::function<void()>&) {
    inDatabase([&](Database& db) {
        // The model is made before the query and passed on even when the history is empty, so the
        // callback gets a non-null pointer whose fields may be unset; it has to look at vod_id to
        // know whether anything was played.
        auto m = std::make_shared<model::MediaModel>();
        {
            Statement st = prepare(
                db, QStringLiteral("select * from playmedias ORDER BY addtime DESC LIMIT 1"));
            if (st.step()) {
                m->vod_name = st.text("medianame");
                m->play_index = st.text("mediaindex");
                m->historyPalySeconds = nonNegative(st.integer("progress"));
                m->vod_id = st.text("mediaid");
            }
        }
        if (success)
            success(m);
    });
}

bool QRXDao::selectCacheMediaIsInTableWithModel(const CacheMediaRow& t) {
    bool found = false;
    inDatabase([&](Database& db) {
        Statement st = prepare(db, QStringLiteral("select id from cachemedias where title=?"));
        st.bind(1, t.vod_title);
        // One row is enough, so the query is stepped once. The answer is also false when the
        // database is not open.
        found = st.step();
    });
    return found;
}

// Reads all tasks, then groups the finished ones by vod_id. Unfinished tasks are in the first list
// but in no group.
void QRXDao::getAllCacheMedias(
    const std::function<void(std::vector<CacheMediaRow>, std::vector<CacheHomeRow>)>& success,
    const std::function<void()>& failed) {
    inDatabase([&](Database& db) {
        std::vector<CacheMediaRow> tasks;
        QStringList ids;
        {
            Statement st = prepare(db, QStringLiteral("select * from cachemedias"));
            // Looked up once and tested as raw null below, because readTask() turns a null isok
            // into false and the difference would be lost.
            const int isokColumn = st.columnIndex(QStringLiteral("isok"));
            while (st.step()) {
                tasks.push_back(readTask(st));
                // Each vod_id is noted once, at its first row, which gives the groups their order.
                if (!st.isNull(isokColumn) && !ids.contains(tasks.back().vod_id))
                    ids.append(tasks.back().vod_id);
            }
            // Rows that could not all be read are no list of them: a list missing some would
            // hide what the user has.
            if (!st.ok()) {
                qWarning("qrx.db: the download rows could not all be read: %s",
                         qPrintable(db.lastError()));
                if (failed)
                    failed();
                // Leaves only this block, so `success` is not called after a failed read.
                return;
            }
        }
        std::vector<CacheHomeRow> groups;
        for (const QString& id : ids) {
            CacheHomeRow group;
            // With finished tasks 0 and 2 of title A and an unfinished task 1 of title B, A gets
            // indexes 0 and 2 and a count of 2, and B gets no group. The indexes are positions in
            // `tasks`, so whoever sorts or filters that list must renumber them. The group's name
            // comes from its last finished task.
            for (int i = 0; i < int(tasks.size()); ++i) {
                if (tasks[i].isok && tasks[i].vod_id == id) {
                    group.taskIndexes.push_back(i);
                    group.downloadSieze += tasks[i].fileSize;
                    group.title = tasks[i].vod_mediaTitle;
                }
            }
            if (group.taskIndexes.empty())
                continue;
            group.vod_id = id;
            group.mediaCount = group.taskIndexes.size();
            group.downStatus = true;
            groups.push_back(std::move(group));
        }
        if (success)
            success(std::move(tasks), std::move(groups));
    });
}

std::optional<CacheMediaRow>
QRXDao::selectLocalHasCacheWithUrl(const QString& downUrl,
                                   const std::function<bool(const CacheMediaRow&)>& copyIsThere) {
    std::optional<CacheMediaRow> result;
    inDatabase([&](Database& db) {
        CacheMediaRow found;
        {
            Statement st = prepare(db, QStringLiteral("select * from cachemedias where downurl=?"));
            st.bind(1, downUrl);
            // Only four fields are filled, so the returned row has no row id, progress or file
            // size. `copyIsThere` is asked for finished rows only, on the database queue and while
            // this statement is still open.
            while (st.step()) { // the last row wins
                CacheMediaRow row;
                row.vod_title = st.text("title");
                row.vod_mediaTitle = st.text("mediatitle");
                row.localPlayUrl = st.text("localplayerurl");
                row.isok = st.text("isok") == QLatin1String("YES");
                if (!row.isok || !copyIsThere || copyIsThere(row))
                    found = row;
            }
        }
        // No usable row, or one without an address. The URL is not marked as answered, so a later
        // lookup in the same run can still find a copy.
        if (found.localPlayUrl.isEmpty())
            return;
        // The list is changed on the database queue but read by cacheInLocalArray() on the
        // caller's thread, hence the mutex. It is taken only after `copyIsThere` has run, so that
        // callback may itself ask for the list without a deadlock.
        std::lock_guard lock(m_localMutex);
        // The copy is offered at most once per download URL in a run.
        if (m_cacheInLocal.contains(downUrl))
            return;
        m_cacheInLocal.append(downUrl);
        if (found.isok)
            result = found;
    });
    return result;
}

QStringList QRXDao::cacheInLocalArray() const {
    // The copy is made while the lock is held, so the caller can use it freely while lookups add
    // to the original.
    std::lock_guard lock(m_localMutex);
    return m_cacheInLocal;
}

} // namespace store
