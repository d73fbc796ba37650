// The "cachemedias" rows of the local database (Documents/qrx.db), one per download task keyed by
// its title. Statements run on the table's own serial queue; writes are queued and return at once.
#pragma once

#include <QString>

#include <QtGlobal>

#include <memory>
#include <vector>

namespace kit {
class SerialQueue;
}

// One row as stored: texts and integers exactly as the columns hold them.
struct CacheMediaRecord {
    QString title;
    QString downurl;
    bool isok = false;
    qint64 cachestatus = 0;
    QString localplayerurl;
    qint64 progress = 0; // fraction × 10000; 100 × 10000 marks a finished task
    QString mediatitle;
    QString vodid;
    double filesize = 0;
    QString localplayprogress;
    qint64 curTime = 0;
    qint64 totalTime = 0;
    qint64 mediaindex = 0;
};

class CacheMediaTable {
public:
    // The table of the application root's database, opened (and created) on first use.
    static CacheMediaTable& shared();
    ~CacheMediaTable();

    void insert(const CacheMediaRecord& record);
    // Rewrites downurl, isok, cachestatus, localplayerurl, progress, mediatitle, vodid and
    // filesize of the row with the record's title.
    void update(const CacheMediaRecord& record);
    void remove(const QString& title);
    // The local watch-progress row of a finished download ("cacheplaymedias").
    void insertPlayProgress(const QString& playUrl);
    // Every row in table order; waits for the queued writes.
    std::vector<CacheMediaRecord> all();
    // Waits until every queued statement has run.
    void flush();

private:
    CacheMediaTable();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
