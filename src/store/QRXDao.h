// The local database "qrx.db": download tasks ("cachemedias"), the positions of downloaded
// copies ("cacheplaymedias") and the resume data of titles played online ("playmedias").
//
// Every statement runs on one serial database queue that owns the only connection, and every
// operation waits for its statements; callbacks run on that queue before the operation returns.
// A callback may call the database again: the queue runs a block from inside itself inline, and
// a transaction opened inside another becomes a savepoint. Values are always bound.
#pragma once

#include "kit/core/DispatchQueue.h"
#include "kit/db/Database.h"
#include "model/MediaModel.h"
#include "store/CacheMediaRow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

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

    // Opens the database when it is not open yet; true when it is open. Until it opens, every
    // operation runs no statement and calls no callback. A file another process holds locked is
    // waited for kStartLockWaitMs at most, then not opened in this run (later calls do not wait
    // again); a file, or one of its log files, that is not a regular file is not opened.
    bool dbInit();
    static constexpr int kStartLockWaitMs = 2000;
    bool isOpen();
    // True when the open database is the file that was there before this process opened it: not
    // a new one that took the place of a damaged file, nor one made because none was there. Only
    // such a database can tell which downloads exist.
    bool openedAsItWas();

    // Runs `fn` with the connection on the database queue, waiting for it. Nothing happens
    // without a callback or an open database.
    void inDatabase(const std::function<void(kit::db::Database&)>& fn);
    // The same inside an exclusive transaction that commits, or rolls back when `fn` sets the
    // flag (or a statement of it failed and it set the flag). True when it committed (inside
    // another transaction: when it was not rolled back).
    bool inTransaction(const std::function<void(kit::db::Database&, bool& rollback)>& fn);

    bool checkColumnExistWithTableName(const QString& table, const QString& column);
    // Adds a column unless it exists; table, column and type must be names of this schema.
    bool addColumn(const QString& table, const QString& column, const QString& type);

    // Schema.
    void createCacheMediaTable();
    void createPlayMediaTable();
    void createCacheMediaPlayTable();
    void dropCacheMediaTable();
    void dropPlayMediaTable();
    void dropCacheMediaPlayTable();

    // Writes; a failed statement rolls its transaction back (logged). True when written.
    bool insertCacheModelWithModel(const CacheMediaRow& task);
    // Rewrites the title's row. When it has none and `insertWhenMissing` answers true (asked on
    // the database queue, inside the write, so a deletion between the two cannot be missed), the
    // row is inserted instead: a task whose first insert failed (a full disk) gets its row at
    // its next save.
    bool updateCacheMediaWithModel(const CacheMediaRow& task,
                                   const std::function<bool()>& insertWhenMissing = {});
    // The row ids of the title's download rows, and their deletion by id (a later row of the same
    // title is never touched); true when the deletion was written, or there was nothing to do.
    std::vector<qint64> cacheMediaRowIdsWithTitle(const QString& title);
    // The titles of every download row; nullopt unless the database is open and every row was
    // read.
    std::optional<QStringList> cacheMediaTitles();
    bool deleteCacheMediaRows(const std::vector<qint64>& rowIds);
    void updateCacheLocalPlayProgressWith(const CacheMediaRow& task);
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

    // Reads. The failure callbacks are never called; they are kept for the callers' shape.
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
    kit::db::Statement prepare(kit::db::Database& db, const QString& sql);
    bool write(const QString& sql, const QList<QString>& values);
    // Runs one statement with `values` inside the current transaction; false (logged) on failure.
    bool run(kit::db::Database& db, const QString& sql, const QList<QString>& values);

    QString m_path;
    kit::SerialQueue m_queue;
    kit::db::Database m_db;       // used on m_queue only
    int m_transactionDepth = 0;   // used on m_queue only
    bool m_openedAsItWas = false; // used on m_queue only
    bool m_lockedAtStart = false; // used on m_queue only
    mutable std::mutex m_localMutex;
    QStringList m_cacheInLocal;
};

} // namespace store
