// The local database "qrx.db": download tasks ("cachemedias"), the positions of downloaded
// copies ("cacheplaymedias") and the resume data of titles played online ("playmedias").
//
// Every statement runs on one serial database queue that owns the only connection, and every
// operation waits for its statements; callbacks run on that queue before the operation returns.
// A callback may call the database again: the queue runs a block from inside itself inline, and
// a transaction opened inside another becomes a savepoint. Values are always bound.
//
// The database is used from the main thread, so no statement waits long for a lock another
// process holds (a database shell with an open write, a backup tool): a write that meets one is
// kept, in order with every write after it, and written in one transaction once the lock goes
// (tried again every kKeptRetryMs on the database queue). From the first kept write until then
// every statement runs on a copy of the database in memory, taken when the lock was met: the
// reads answer from the file as the kept writes change it, and a write that depends on a kept
// one (a deletion of a row it inserted, an update of that row) finds it there. A row a kept
// write inserts has an id of its own in the copy, from a range the file does not use, and gets
// its id in the file when it is written: another process may have given the next ids to its own
// rows meanwhile. Every later write that names it by id follows it there (see rowIdInFile()); a
// kept deletion deletes only a row this program inserted or read, never another process's. A
// kept write the file still refuses once the lock goes is logged by what it was and counted
// apart. Writes still kept when the program ends are logged.
#pragma once

#include "kit/core/DispatchQueue.h"
#include "kit/db/Database.h"
#include "model/MediaModel.h"
#include "store/CacheMediaRow.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kit {
class OneShot;
}

namespace store {

class QRXDao {
public:
    // The shared instance over Documents/qrx.db.
    static QRXDao& dao();

    // An instance over another file (tests, tools).
    explicit QRXDao(QString path);
    ~QRXDao();
    QRXDao(const QRXDao&) = delete;
    QRXDao& operator=(const QRXDao&) = delete;

    // Opens the database when it is not open yet, and makes its tables (or adds the columns an
    // older file lacks); true when it is open. Until it opens, every operation runs no
    // statement and calls no callback. A file another process holds locked for writing opens at
    // once on a copy in memory, as when writes are kept (see above), and gets its tables and the
    // kept writes once the lock goes; one locked so that it cannot even be read is waited for
    // kStartLockWaitMs at most, then not opened in this run (later calls do not wait again); a
    // file, or one of its log files, that is not a regular file is not opened.
    bool dbInit();
    static constexpr int kStartLockWaitMs = 2000;
    bool isOpen();
    // The orderly end of the program's use of the file: writes still kept are tried once more
    // (and logged when they cannot be written), then the connection closes, which moves SQLite's
    // log into the file itself, so that qrx.db alone (a backup's copy) holds what the user did.
    // Later operations run nothing (said once), and dbInit() does not open it again.
    void close();
    // How long a statement waits for another process's lock before its write is kept (and a
    // read fails), how often kept writes are tried again, and how many are kept at most (beyond
    // that a write is logged and dropped; a later save of a row whose save is kept is never
    // dropped: it takes that one's place, or follows it where another write came between).
    static constexpr int kBusyWaitMs = 50;
    static constexpr int kKeptRetryMs = 250;
    static constexpr int kMaxKeptWrites = 1000;
    // Writes kept for a lock another process holds, not written yet.
    int keptWrites();
    // True when the open database is the file that was there before this process opened it: not
    // a new one that took the place of a damaged file, nor one made because none was there. Only
    // such a database can tell which downloads exist.
    bool openedAsItWas();

    // Runs `fn` with the connection on the database queue, waiting for it (while writes are
    // kept, with the copy that holds them). Nothing happens without a callback or an open
    // database.
    void inDatabase(const std::function<void(kit::db::Database&)>& fn);
    // The same inside an exclusive transaction that commits, or rolls back when `fn` sets the
    // flag (or a statement of it failed and it set the flag). True when it committed (inside
    // another transaction: when it was not rolled back). It is never kept: while writes are
    // kept, or another process holds the lock, `fn` does not run and the answer is false.
    bool inTransaction(const std::function<void(kit::db::Database&, bool& rollback)>& fn);

    bool checkColumnExistWithTableName(const QString& table, const QString& column);
    // Adds a column unless it exists; table, column and type must be names of this schema.
    bool addColumn(const QString& table, const QString& column, const QString& type);

    // Schema. The tables are made when the database opens: these write only when the table is
    // missing (dropped meanwhile) or lacks a column.
    void createCacheMediaTable();
    void createPlayMediaTable();
    void createCacheMediaPlayTable();
    void dropCacheMediaTable();
    void dropPlayMediaTable();
    void dropCacheMediaPlayTable();

    // Writes; a failed statement rolls its transaction back (logged). True when written, or kept
    // to be written once another process's lock goes (deleteCacheMediaRows: only when written).
    bool insertCacheModelWithModel(const CacheMediaRow& task);
    // Rewrites the title's row. When it has none and `insertWhenMissing` answers true (asked on
    // the database queue, inside the write, so a deletion between the two cannot be missed), the
    // row is inserted instead: a task whose first insert failed (a full disk) gets its row at
    // its next save.
    bool updateCacheMediaWithModel(const CacheMediaRow& task,
                                   const std::function<bool()>& insertWhenMissing = {});
    // The row ids of the title's download rows, and their deletion by id (a later row of the same
    // title is never touched); true when the deletion was written, or there was nothing to do. A
    // deletion kept for a lock answers false (a program ended before the lock goes never wrote
    // it). With a `title`, a row is deleted only while it has that title: an id read in an
    // earlier run cannot delete another row that took it.
    std::vector<qint64> cacheMediaRowIdsWithTitle(const QString& title);
    // The titles of every download row; nullopt unless the database is open and every row was
    // read.
    std::optional<QStringList> cacheMediaTitles();
    bool deleteCacheMediaRows(const std::vector<qint64>& rowIds, const QString& title = {});
    // The id a row read or inserted in this run has in the file now: the id itself, or for a row
    // inserted while writes were kept, the one the file gave it once written. No value while
    // such a row is not written yet, or when its insert was dropped: the file has no such row.
    std::optional<qint64> rowIdInFile(qint64 rowId);
    // Ids of rows inserted while writes are kept start here (the file's own ids stay below).
    static constexpr qint64 kUnwrittenRowIds = 1'000'000'000'000'000;
    void insertCacheMediaWithPlayCacheModel(const CacheMediaRow& task);
    // Needs only localPlayUrl, curTime and totalTime; nothing happens when totalTime is 0.
    void updateCacaheMediaWithPlayCacheModel(const CacheMediaRow& task);
    void insertPlayModelWithPlayUrl(const QString& url, const model::MediaModel& model,
                                    quint64 progress);
    void updatePlayMediaWithPlayUrl(const QString& url, const model::MediaModel& model,
                                    quint64 progress);

    // The one builder of a finished copy's address: the local playlist of the download folder
    // `folderName` on the local web server at `host` ("127.0.0.1" or "127.0.0.1:PORT"; empty
    // before the server runs, when the default host stands in until the server moves it).
    static QString localPlayUrl(const QString& host, const QString& folderName);
    // The local server may take another port at each start, and a finished copy's address is
    // also the key of its watched position: rewrites every stored local address of a copy
    // (download rows and positions, "http://127.0.0.1[:PORT]/...", or with no host at all) to
    // the server's `host` now.
    void moveLocalPlayUrlsToHost(const QString& host);
    // `url` on `host` when it is such a local address, else `url` unchanged.
    static QString localPlayUrlOnHost(const QString& url, const QString& host);

    // Reads. The failure callbacks are never called (but getAllCacheMedias's, when the rows
    // could not all be read); they are kept for the callers' shape.
    void selectCacheMediaProgressInTableWithUrl(const QString& url,
                                                const std::function<void(qint64)>& success,
                                                const std::function<void()>& failed = {});
    void selectPlayProgressInTableWithMediaId(const QString& mediaId,
                                              const std::function<void(qint64)>& success,
                                              const std::function<void()>& failed = {});
    // The episode entry last played of the title; no value when none is stored.
    QString selectHavePlayProgressInTableWithModel(const model::MediaModel& model);
    void selectLastPlayMediaSuccess(const std::function<void(model::MediaModelPtr)>& success,
                                    const std::function<void()>& failed = {});
    bool selectCacheMediaIsInTableWithModel(const CacheMediaRow& task);
    void getAllCacheMedias(const std::function<void(std::vector<CacheMediaRow> tasks,
                                                    std::vector<CacheHomeRow> groups)>& success,
                           const std::function<void()>& failed = {});
    // A finished local copy of the episode the first time it is asked for in this run, else
    // nothing; see cacheInLocalArray(). A finished row for which `copyIsThere` answers false
    // (its files are not on disk) is passed over.
    std::optional<CacheMediaRow>
    selectLocalHasCacheWithUrl(const QString& downUrl,
                               const std::function<bool(const CacheMediaRow&)>& copyIsThere = {});

    // The download URLs the local-copy lookup has already answered for in this run (the download
    // manager's cacheInLocalArray).
    QStringList cacheInLocalArray() const;

private:
    // The ids the rows inserted by one write were given in the copy: a kept write is run on the
    // copy first, and when it is written into the file its inserts, in the same order, tell
    // which of those ids became which of the file's.
    struct Inserted {
        std::vector<qint64> ids;
        std::size_t next = 0;
        bool replay = false; // written into the file after the copy: the ids are known
    };
    // A write: statements run in one transaction by `body` (false rolls it back).
    struct Write {
        // A later write of the same key replaces every column this one writes on the same rows:
        // it takes this one's place when nothing but such writes came between. Empty: never.
        QString key;
        QString sql;  // the first statement, for the log
        QString what; // what it writes, for the log when it is dropped (empty: `sql`)
        std::function<bool(kit::db::Database&, Inserted&)> body;
        Inserted inserted;
    };
    enum class Outcome { Written, Kept, Failed };
    // Writes now, or keeps the write when other writes are kept or another process holds the
    // lock. Inside a transaction it runs as a savepoint of it.
    Outcome writeOrKeep(Write w);
    Outcome runNow(kit::db::Database& db, Write& w); // on m_queue
    Outcome keep(Write w);                           // on m_queue
    void writeKept();                                // on m_queue
    void armRetry();                                 // on m_queue
    void hookQuit();                                 // on m_queue
    void logUnwritten();
    // The connection statements run on: the copy while writes are kept, else the file's.
    kit::db::Database& current();

    kit::db::Statement prepare(kit::db::Database& db, const QString& sql);
    Outcome write(const QString& sql, const QList<QString>& values, QString key = {});
    Outcome write(Write w, const QList<QString>& values); // one statement: w.sql with `values`
    // Runs one statement with `values` inside the current transaction; false (logged) on failure.
    bool run(kit::db::Database& db, const QString& sql, const QList<QString>& values);
    // Inserts a row of `table` with `values` for `columns`, with the id `inserted` holds for it
    // when written after the copy; false (logged) on failure.
    bool insert(kit::db::Database& db, Inserted& inserted, const QString& table,
                const QString& columns, const QList<QString>& values);
    // The id the row `rowId` names has in `db` (the copy or the file), none when `db` has no
    // such row since its insert is not written; see rowIdInFile().
    std::optional<qint64> rowIdIn(kit::db::Database& db, qint64 rowId);
    // Ids of rows inserted in a copy of the file just made start above every id it holds.
    void copyMade(); // on m_queue
    // Makes the table of this index in the schema (see QRXDao.cpp), unless it is there whole.
    void ensureTable(std::size_t table);
    // Drops the table of this index; see dropTable in QRXDao.cpp for one written after a lock.
    void dropTable(std::size_t table);

    QString m_path;
    kit::SerialQueue m_queue;
    kit::db::Database m_db;       // used on m_queue only
    kit::db::Database m_copy;     // used on m_queue only; open while writes are kept
    bool m_copyFailed = false;    // used on m_queue only; reads see the file meanwhile
    bool m_setupPending = false;  // used on m_queue only; opened under a lock: tables made later
    int m_transactionDepth = 0;   // used on m_queue only
    bool m_openedAsItWas = false; // used on m_queue only
    bool m_lockedAtStart = false; // used on m_queue only
    bool m_closed = false;        // used on m_queue only
    // Ids given to rows inserted in the copy, each with the id the file gave it (0 until it is
    // written, and when its insert was dropped); the next such id. Used on m_queue only.
    std::map<qint64, qint64> m_unwrittenIds;
    std::map<qint64, qint64> m_replayIds; // those written by the replay under way
    qint64 m_nextUnwrittenId = kUnwrittenRowIds;
    std::deque<Write> m_kept;              // used on m_queue only
    std::shared_ptr<kit::OneShot> m_retry; // used on m_queue only
    bool m_unsavedLogged = false;          // used on m_queue only
    bool m_quitHooked = false;             // used on m_queue only
    std::shared_ptr<int> m_alive;          // gone once destruction starts (the end-of-program hook)
    mutable std::mutex m_localMutex;
    QStringList m_cacheInLocal;
};

} // namespace store
