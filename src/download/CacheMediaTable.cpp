// SQLite access for the download rows; every value is bound, never pasted into the SQL.
#include "download/CacheMediaTable.h"

#include "kit/core/AppPaths.h"
#include "kit/core/DispatchQueue.h"
#include "kit/db/Database.h"

#include <QDebug>

// Keeps one database connection behind one serial queue, so statements from different threads
// never overlap. The constructor, all() and flush() block until their job has run, while the
// writing methods copy their arguments into a job and return. Because jobs run in the order they
// were posted, a read sees the writes queued before it.
struct CacheMediaTable::Impl {
    kit::SerialQueue queue{"cachemedias"};
    kit::db::Database db;
};

CacheMediaTable& CacheMediaTable::shared() {
    static CacheMediaTable table;
    return table;
}

CacheMediaTable::CacheMediaTable() : m_impl(std::make_unique<Impl>()) {
    // Blocks until the schema is ready, so a caller that gets the table from shared() never races
    // its creation.
    m_impl->queue.sync([this] {
        auto& db = m_impl->db;
        if (!db.open(kit::AppPaths::documents() + QStringLiteral("/qrx.db"))) {
            qWarning() << "cachemedias: cannot open the database:" << db.lastError();
            return;
        }
        db.setBusyTimeout(5000);
        // With write-ahead logging, readers on other connections go on during a write. NORMAL then
        // syncs less often: a power cut may lose the last commits but does not corrupt the file.
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        db.exec(QStringLiteral(
            "create table if not exists cachemedias (id integer primary key autoincrement, "
            "title text, downurl text, isok text, cachestatus integer, localplayerurl text, "
            "progress integer)"));
        // An existing table is left as it is by "if not exists", so each of these columns is
        // looked up and added when absent. A column name cannot be bound as a parameter; it is
        // pasted in from this fixed list.
        for (const char* column : {"mediatitle", "vodid", "filesize", "localplayprogress", "curTime",
                                   "totalTime", "mediaindex", "checklimit"}) {
            const QString name = QString::fromLatin1(column);
            if (!db.columnExists(QStringLiteral("cachemedias"), name))
                db.exec(QStringLiteral("alter table cachemedias add column %1 text").arg(name));
        }
    });
}

CacheMediaTable::~CacheMediaTable() = default;

void CacheMediaTable::insert(const CacheMediaRecord& r) {
    m_impl->queue.async([this, r] {
        auto& db = m_impl->db;
        kit::db::Transaction tx(db);
        auto st = db.prepare(QStringLiteral(
            "insert into cachemedias (title, downurl, isok, cachestatus, localplayerurl, progress, "
            "mediatitle, vodid, filesize, curTime, totalTime, mediaindex) "
            "values (?,?,?,?,?,?,?,?,?,?,?,?)"));
        // Positions count from 1 and follow the column list above. The columns declared as text
        // receive numbers as text: a filesize of 12.5 is stored as "12.500000".
        st.bind(1, r.title)
            .bind(2, r.downurl)
            .bind(3, QString::fromLatin1(r.isok ? "YES" : "NO"))
            .bind(4, r.cachestatus)
            .bind(5, r.localplayerurl)
            .bind(6, r.progress)
            .bind(7, r.mediatitle)
            .bind(8, r.vodid)
            .bind(9, QString::asprintf("%lf", r.filesize))
            .bind(10, QString::number(r.curTime))
            .bind(11, QString::number(r.totalTime))
            .bind(12, QString::number(r.mediaindex));
        if (st.run())
            tx.commit();
    });
}

// Rows are matched by title, not by id; a title without a row changes nothing and inserts nothing.
// The playing times, the episode index and the local play progress keep their stored values.
void CacheMediaTable::update(const CacheMediaRecord& r) {
    m_impl->queue.async([this, r] {
        auto& db = m_impl->db;
        kit::db::Transaction tx(db);
        auto st = db.prepare(QStringLiteral(
            "update cachemedias set downurl=?,isok=?,cachestatus=?,localplayerurl=?,progress=?,"
            "mediatitle=?,vodid=?,filesize=? where title=?"));
        st.bind(1, r.downurl)
            .bind(2, QString::fromLatin1(r.isok ? "YES" : "NO"))
            .bind(3, r.cachestatus)
            .bind(4, r.localplayerurl)
            .bind(5, r.progress)
            .bind(6, r.mediatitle)
            .bind(7, r.vodid)
            .bind(8, QString::asprintf("%lf", r.filesize))
            .bind(9, r.title);
        if (st.run())
            tx.commit();
    });
}

void CacheMediaTable::insertPlayProgress(const QString& playUrl) {
    m_impl->queue.async([this, playUrl] {
        auto& db = m_impl->db;
        // This table is created here, on first need, and not with the main one in the constructor.
        db.exec(QStringLiteral("create table if not exists cacheplaymedias (id integer primary key "
                               "autoincrement, playurl text, progress text, totaltime text)"));
        auto st = db.prepare(QStringLiteral(
            "insert into cacheplaymedias (playurl, progress, totaltime) values (?, '0', '0')"));
        st.bind(1, playUrl).run();
    });
}

void CacheMediaTable::remove(const QString& title) {
    m_impl->queue.async([this, title] {
        auto st = m_impl->db.prepare(QStringLiteral("delete from cachemedias where title=?"));
        st.bind(1, title).run();
    });
}

std::vector<CacheMediaRecord> CacheMediaTable::all() {
    std::vector<CacheMediaRecord> rows;
    m_impl->queue.sync([&] {
        auto st = m_impl->db.prepare(QStringLiteral(
            "select title, downurl, isok, cachestatus, localplayerurl, progress, mediatitle, vodid, "
            "filesize, localplayprogress, curTime, totalTime, mediaindex from cachemedias "
            "order by id"));
        // Result columns count from 0, unlike the bind positions, and must stay in step with the
        // select list. Any isok text other than exactly "YES" reads as false.
        while (st.step()) {
            CacheMediaRecord r;
            r.title = st.text(0);
            r.downurl = st.text(1);
            r.isok = st.text(2) == QLatin1String("YES");
            r.cachestatus = st.integer(3);
            r.localplayerurl = st.text(4);
            r.progress = st.integer(5);
            r.mediatitle = st.text(6);
            r.vodid = st.text(7);
            r.filesize = st.number(8);
            r.localplayprogress = st.text(9);
            r.curTime = st.integer(10);
            r.totalTime = st.integer(11);
            r.mediaindex = st.integer(12);
            rows.push_back(r);
        }
    });
    return rows;
}

void CacheMediaTable::flush() {
    // The empty job gets its turn only after the jobs posted before it, so its return proves they
    // have run.
    m_impl->queue.sync([] {});
}
