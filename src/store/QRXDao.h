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
// kept and written once the lock goes, and meanwhile every statement runs on a copy of the file
// in memory (see KeptWrites, which holds the rules every write here follows). Writes still kept
// when the program ends are logged.
#pragma once

#include "kit/core/DispatchQueue.h"
#include "kit/db/Database.h"
#include "model/MediaModel.h"
#include "store/CacheMediaRow.h"
#include "store/KeptWrites.h"

#include <QString>
#include <QStringList>

#include <functional>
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
    static constexpr int kBusyWaitMs = KeptWrites::kBusyWaitMs;
    static constexpr int kKeptRetryMs = KeptWrites::kRetryMs;
    static constexpr int kMaxKeptWrites = KeptWrites::kMaxKept;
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
    static constexpr qint64 kUnwrittenRowIds = KeptWrites::kUnwrittenRowIds;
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
    // Writes now, or keeps the write for another process's lock (see KeptWrites); nothing
    // without an open database.
    KeptWrites::Outcome writeOrKeep(KeptWrites::Write w);
    kit::db::Statement prepare(kit::db::Database& db, const QString& sql);
    // Makes the table of this index in the schema (see QRXDao.cpp), unless it is there whole.
    void ensureTable(std::size_t table);
    // Drops the table of this index (see KeptWrites::Tx::dropTable).
    void dropTable(std::size_t table);

    QString m_path;
    kit::SerialQueue m_queue;
    kit::db::Database m_db;       // used on m_queue only
    KeptWrites m_kept;            // used on m_queue only
    bool m_openedAsItWas = false; // used on m_queue only
    bool m_lockedAtStart = false; // used on m_queue only
    bool m_closed = false;        // used on m_queue only
    bool m_unsavedLogged = false; // used on m_queue only
    mutable std::mutex m_localMutex;
    QStringList m_cacheInLocal;
};

} // namespace store
