// The local database: the file's opening (damage, another process's lock), its schema and
// upgrades, and the way every write goes (the rows' own SQL is in QRXDaoRows.cpp).
#include "store/QRXDao.h"

#include "kit/core/AppPaths.h"
#include "kit/core/DamagedFile.h"
#include "kit/core/StoredFile.h"
#include "kit/core/TerminationRequest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

// Statement tracing, off unless asked for (QT_LOGGING_RULES="velmora.db.debug=true"). Only the
// statement text is traced, never the bound values.
Q_LOGGING_CATEGORY(lcQrxDb, "velmora.db", QtInfoMsg)

namespace store {

using kit::db::Database;
using kit::db::Statement;
using Tx = KeptWrites::Tx;
using Write = KeptWrites::Write;
using Outcome = KeptWrites::Outcome;

namespace {

// Names that may appear in schema statements, which cannot take bound parameters.
bool isSchemaName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

const QString kVarchar = QStringLiteral("VARCHAR");

// A table as this build makes it: the statement that made it first, then the columns added
// since, in order.
struct TableSchema {
    const char* name;
    const char* create;
    std::vector<const char*> added;
};

const TableSchema kSchema[] = {
    {"cachemedias",
     "create table if not exists cachemedias(id integer primary key autoincrement,"
     "title vchar(255),downurl vchar(255),isok vchar(20),cachestatus integer,"
     "localplayerurl vchar(255),progress integer)",
     {"mediatitle", "vodid", "filesize", "localplayprogress", "curTime", "totalTime", "mediaindex",
      "checklimit"}},
    {"playmedias",
     "create table if not exists playmedias(id integer primary key autoincrement,"
     "playurl vchar(255),progress integer)",
     {"medianame", "mediaindex", "addtime", "mediaid"}},
    {"cacheplaymedias",
     "create table if not exists cacheplaymedias(id integer primary key autoincrement,"
     "playurl vchar(255),progress integer,totaltime integer)",
     {}},
};
constexpr std::size_t kCacheMediasTable = 0;
constexpr std::size_t kPlayMediasTable = 1;
constexpr std::size_t kCachePlayMediasTable = 2;

// A schema statement on a connection, or within a write.
bool execSchema(Database& db, const QString& sql) {
    return db.exec(sql);
}
bool execSchema(Tx& tx, const QString& sql) {
    return tx.schema(sql);
}

template <typename Db> bool hasTable(Db& db, const TableSchema& schema) {
    const QString table = QString::fromLatin1(schema.name);
    if (!db.tableExists(table))
        return false;
    return std::all_of(schema.added.begin(), schema.added.end(), [&](const char* column) {
        return db.columnExists(table, QString::fromLatin1(column));
    });
}

// The table and the columns it lacks, in one go; false (logged by the connection) on failure.
template <typename Db> bool makeTable(Db& db, const TableSchema& schema) {
    if (!execSchema(db, QString::fromLatin1(schema.create)))
        return false;
    const QString table = QString::fromLatin1(schema.name);
    for (const char* column : schema.added) {
        const QString name = QString::fromLatin1(column);
        if (!db.columnExists(table, name) &&
            !execSchema(
                db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, name, kVarchar)))
            return false;
    }
    return true;
}

// Whether another process keeps the file locked for the whole of the start's wait. The wait goes
// in short turns so that a termination asked for meanwhile ends it at once: the end must not sit
// behind the lock.
bool isLockedForTheStart(Database& db) {
    constexpr int kTurnMs = 100;
    QElapsedTimer waited;
    waited.start();
    while (db.isLockedElsewhere(kTurnMs)) {
        if (waited.elapsed() >= QRXDao::kStartLockWaitMs || kit::terminationRequested())
            return true;
    }
    return false;
}

} // namespace

QRXDao& QRXDao::dao() {
    // Lives for the whole process; never destroyed, so no exit-time teardown of its queue.
    static QRXDao* instance = new QRXDao(kit::AppPaths::documents() + QStringLiteral("/qrx.db"));
    return *instance;
}

// The tables a start under a lock makes once the lock goes, before the kept writes.
static bool makeMissingTables(Database& db) {
    for (const TableSchema& schema : kSchema) {
        if (!hasTable(db, schema) && !makeTable(db, schema))
            return false;
    }
    return true;
}

QRXDao::QRXDao(QString path)
    : m_path(std::move(path)), m_queue("qrx.db"), m_kept(m_queue, m_db, makeMissingTables) {}

QRXDao::~QRXDao() {
    m_queue.sync([this] {
        m_kept.end();
        m_db.close();
    });
}

bool QRXDao::dbInit() {
    bool open = false;
    m_queue.sync([&] {
        if (!m_db.isOpen() && !m_lockedAtStart && !m_closed) {
            QDir().mkpath(QFileInfo(m_path).absolutePath());
            // A damaged file would fail every statement at this start and every later one: it
            // is kept aside with its log files and a new database starts. A file that is not a
            // database at all is told by its first bytes, before SQLite opens (and may tidy
            // away) its log files.
            const QStringList logFiles = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                          QStringLiteral("-journal")};
            // Something other than a file there (a FIFO would hold the open for ever) is no
            // database to open or to set aside: it is left as it is.
            if (const QString kind = kit::irregularFileKind(m_path); !kind.isEmpty()) {
                qWarning("qrx.db: cannot be read (it is %s, not a regular file); left as it is, "
                         "not opened",
                         qPrintable(kind));
                return;
            }
            // SQLite opens its log files itself, the journal for reading under its shared lock,
            // which a FIFO would hold for ever: the database cannot be read at this start.
            for (const QString& suffix : logFiles) {
                if (const QString kind = kit::irregularFileKind(m_path + suffix); !kind.isEmpty()) {
                    qWarning("qrx.db: cannot be read (qrx.db%s is %s, not a regular file); left "
                             "as it is, not opened",
                             qPrintable(suffix), qPrintable(kind));
                    return;
                }
            }
            // A file that cannot be read now (descriptors used up, an I/O error) may well be a
            // healthy database: it is left as it is, and the next start tries again.
            const QFileInfo found(m_path);
            bool asItWas = found.exists() && found.size() > 0;
            QString unread;
            const Database::Header header = Database::readHeader(m_path, &unread);
            if (header == Database::Header::Unreadable) {
                qWarning("qrx.db: cannot be read (%s); left as it is, not opened",
                         qPrintable(unread));
                return;
            }
            if (header == Database::Header::NotDatabase) {
                asItWas = false;
                if (kit::setAsideDamaged(m_path, QStringLiteral("file is not a database"), logFiles)
                        .isEmpty()) {
                    qWarning("qrx.db: cannot start a new database");
                    return;
                }
            }
            Database db;
            if (!db.open(m_path)) {
                qWarning("qrx.db: cannot open: %s", qPrintable(db.lastError()));
                return;
            }
            if (db.isDamaged()) {
                asItWas = false;
                const QString why = db.lastError();
                db.close();
                if (kit::setAsideDamaged(m_path, why, logFiles).isEmpty() || !db.open(m_path)) {
                    qWarning("qrx.db: cannot start a new database: %s", qPrintable(db.lastError()));
                    return;
                }
            }
            // Another process holding the write lock (a database shell with an open write, a
            // sync tool) would make every write wait. Reading is still free: the file is read
            // into memory and the run goes on with that copy at once, its writes kept, and the
            // file gets its log mode, its tables and the kept writes once the lock goes.
            Database copy;
            if (db.isLockedElsewhere(kBusyWaitMs)) {
                if (!copy.openCopyOf(db) && isLockedForTheStart(db)) {
                    // Not even readable (a lock that shuts out readers): the start waits for it
                    // this long in all, then goes on without the database for this run.
                    qWarning("qrx.db: locked by another process (waited up to %d ms); left as it "
                             "is, not opened in this run (the downloads are left as they are)",
                             kStartLockWaitMs);
                    m_lockedAtStart = true;
                    return;
                }
            }
            db.setBusyTimeout(kBusyWaitMs);
            const bool lockedForWriting = copy.isOpen();
            if (lockedForWriting) {
                qWarning("qrx.db: locked by another process at start; read as it is, and written "
                         "once the lock goes");
                makeMissingTables(copy);
            } else {
                // WAL with normal sync: a committed transaction survives a killed process (the
                // log is in the file system before COMMIT returns); only a power cut can lose the
                // last commits, never corrupt the file. The player saves positions every few
                // seconds, which full sync would make costly.
                // A failure is logged by the connection; the database still serves what it can.
                if (db.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
                else if (db.wasBusy()) // the connection leaves a lock for its caller to tell
                    qWarning("qrx.db: locked by another process; the log mode stays as it was");
                // The tables are made here, once: a write made later could meet a lock and wait
                // among the user's writes.
                for (const TableSchema& schema : kSchema) {
                    if (!hasTable(db, schema) && !makeTable(db, schema))
                        qWarning("qrx.db: the table %s could not be made: %s", schema.name,
                                 qPrintable(db.lastError()));
                }
            }
            m_db = std::move(db);
            m_openedAsItWas = asItWas;
            if (lockedForWriting)
                m_kept.startOnCopy(std::move(copy));
        }
        open = m_db.isOpen();
    });
    return open;
}

void QRXDao::close() {
    m_queue.sync([this] {
        m_kept.end();
        m_closed = true;
        // The last connection to close writes the log into the file and removes it.
        m_db.close();
    });
}

bool QRXDao::openedAsItWas() {
    bool asItWas = false;
    m_queue.sync([&] { asItWas = m_db.isOpen() && m_openedAsItWas; });
    return asItWas;
}

bool QRXDao::isOpen() {
    bool open = false;
    m_queue.sync([&] { open = m_db.isOpen(); });
    return open;
}

int QRXDao::keptWrites() {
    int kept = 0;
    m_queue.sync([&] { kept = m_kept.count(); });
    return kept;
}

Statement QRXDao::prepare(Database& db, const QString& sql) {
    qCDebug(lcQrxDb).noquote() << sql;
    Statement st = db.prepare(sql);
    if (!st.isValid())
        qWarning("qrx.db: %s", qPrintable(db.lastError()));
    return st;
}

void QRXDao::inDatabase(const std::function<void(Database&)>& fn) {
    if (!fn)
        return;
    m_queue.sync([&] {
        if (m_db.isOpen())
            fn(m_kept.current());
    });
}

bool QRXDao::inTransaction(const std::function<void(Database&, bool&)>& fn) {
    if (!fn)
        return false;
    bool committed = false;
    m_queue.sync([&] {
        if (m_db.isOpen())
            committed = m_kept.transaction(fn);
    });
    return committed;
}

bool QRXDao::checkColumnExistWithTableName(const QString& table, const QString& column) {
    if (table.isNull())
        return false;
    bool exists = false;
    // An exact match on the table's columns (a substring of the CREATE text could match another
    // column that contains the name).
    inDatabase([&](Database& db) { exists = db.columnExists(table, column); });
    return exists;
}

bool QRXDao::addColumn(const QString& table, const QString& column, const QString& type) {
    if (!isSchemaName(table) || !isSchemaName(column) || !isSchemaName(type))
        return false;
    if (checkColumnExistWithTableName(table, column))
        return true;
    Write w;
    w.sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type);
    // Asked again as it is written: a kept one may find the column added meanwhile.
    w.body = [table, column, sql = w.sql](Tx& tx) {
        return tx.columnExists(table, column) || tx.schema(sql);
    };
    return writeOrKeep(std::move(w)) != Outcome::Failed;
}

Outcome QRXDao::writeOrKeep(Write w) {
    Outcome outcome = Outcome::Failed;
    m_queue.sync([&] {
        if (!m_db.isOpen()) {
            // Not opened at this start (locked, unreadable), or closed at the end: said once, as
            // the start said why.
            if (!std::exchange(m_unsavedLogged, true))
                qWarning("qrx.db: %s; what the program writes there is not saved (first: %s)",
                         m_closed ? "closed at the end" : "not open in this run",
                         qPrintable(w.sql.simplified().left(160)));
            return;
        }
        outcome = m_kept.write(std::move(w));
    });
    return outcome;
}

std::optional<qint64> QRXDao::rowIdInFile(qint64 rowId) {
    std::optional<qint64> id;
    m_queue.sync([&] { id = m_kept.rowIdInFile(rowId); });
    return id;
}

void QRXDao::ensureTable(std::size_t table) {
    const TableSchema& schema = kSchema[table];
    bool whole = false;
    inDatabase([&](Database& db) { whole = hasTable(db, schema); });
    if (whole)
        return;
    Write w;
    w.sql = QString::fromLatin1(schema.create);
    w.body = [&schema](Tx& tx) { return makeTable(tx, schema); };
    writeOrKeep(std::move(w));
}

void QRXDao::createCacheMediaTable() {
    ensureTable(kCacheMediasTable);
}

void QRXDao::createPlayMediaTable() {
    ensureTable(kPlayMediasTable);
}

void QRXDao::createCacheMediaPlayTable() {
    ensureTable(kCachePlayMediasTable);
}

void QRXDao::dropTable(std::size_t table) {
    const QString name = QString::fromLatin1(kSchema[table].name);
    Write w;
    w.sql = QStringLiteral("drop table ") + name;
    w.what = QStringLiteral("the clearing of ") + name;
    // Written after a lock, only the rows it held in the copy go: another process's stay.
    w.body = [name](Tx& tx) { return tx.dropTable(name); };
    writeOrKeep(std::move(w));
}

void QRXDao::dropCacheMediaTable() {
    dropTable(kCacheMediasTable);
}
void QRXDao::dropPlayMediaTable() {
    dropTable(kPlayMediasTable);
}
void QRXDao::dropCacheMediaPlayTable() {
    dropTable(kCachePlayMediasTable);
}

} // namespace store
