// The SQLite wrapper: connections, prepared statements with bound parameters, lenient column
// reads and exclusive transactions.
#include "kit/db/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kit::db {

namespace {
// The file's name as log lines give it ("qrx.db").
QString fileLabel(sqlite3* db) {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!name || !*name)
        return QStringLiteral("database");
    return QFileInfo(QString::fromUtf8(name)).fileName();
}

// One line for a statement that failed: SQLite's message and the statement's text, which holds
// parameters, never their values.
void logFailure(sqlite3* db, const QString& message, const char* sql) {
    QString text = sql ? QString::fromUtf8(sql).simplified() : QString();
    constexpr qsizetype kShown = 160;
    if (text.size() > kShown)
        text = text.left(kShown) + QStringLiteral("...");
    qWarning("%s: %s (in: %s)", qPrintable(fileLabel(db)), qPrintable(message.simplified()),
             qPrintable(text));
}

bool isBusyCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool isDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The error code in a quick check's row about a page it could not get ("... error code=266"),
// SQLITE_OK when the row names none.
int unreadPageCode(const QString& row) {
    static const QRegularExpression pattern(QStringLiteral("error code=(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(row);
    return match.hasMatch() ? match.captured(1).toInt() : SQLITE_OK;
}
} // namespace

Database::~Database() {
    close();
}

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_lastError(std::move(other.m_lastError)),
      m_lastCode(other.m_lastCode) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_lastError = std::move(other.m_lastError);
        m_lastCode = other.m_lastCode;
    }
    return *this;
}

bool Database::open(const QString& path) {
    close();
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc =
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return false;
    }
    // SQLite falls back to reading when the file cannot be opened for writing.
    if (sqlite3_db_readonly(db, "main") == 1)
        qWarning("%s: the file cannot be written (read-only or immutable); opened for reading: "
                 "nothing will be saved",
                 qPrintable(fileLabel(db)));
    m_db = db;
    m_lastError.clear();
    return true;
}

bool Database::openCopyOf(Database& source) {
    close();
    if (!source.m_db) {
        setError(SQLITE_MISUSE, QStringLiteral("database is not open"));
        return false;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(db, "main", source.m_db, "main");
        if (!backup) {
            rc = sqlite3_errcode(db);
        } else {
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            rc = rc == SQLITE_DONE ? finished : rc;
        }
    }
    if (rc != SQLITE_OK) {
        setError(rc, db ? QString::fromUtf8(sqlite3_errmsg(db))
                        : QString::fromUtf8(sqlite3_errstr(rc)));
        if (m_lastError.isEmpty() || m_lastError == QLatin1String("not an error"))
            m_lastError = QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    m_lastError.clear();
    m_lastCode = SQLITE_OK;
    return true;
}

void Database::close() {
    // close_v2 defers the close until statements still alive are finalised, so a Statement that
    // outlives its Database stays safe to destroy.
    if (m_db)
        sqlite3_close_v2(std::exchange(m_db, nullptr));
}

void Database::setBusyTimeout(int ms) {
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

bool Database::isLockedElsewhere(int ms) {
    if (!m_db)
        return false;
    sqlite3_busy_timeout(m_db, ms);
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    setError();
    return isBusyCode(rc);
}

void Database::setError() {
    if (m_db)
        setError(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
    else
        setError(SQLITE_MISUSE, QStringLiteral("database is not open"));
}

void Database::setError(int code, QString message) {
    m_lastCode = code;
    m_lastError = std::move(message);
}

bool Database::wasBusy() const {
    return isBusyCode(m_lastCode);
}

bool Database::exec(const QString& sql) {
    if (!m_db) {
        setError();
        return false;
    }
    char* message = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        setError(rc, message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_free(message);
        if (!wasBusy())
            logFailure(m_db, m_lastError, text.constData());
        return false;
    }
    return true;
}

Statement Database::prepare(const QString& sql) {
    if (!m_db) {
        setError();
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        setError();
        sqlite3_finalize(stmt);
        return {};
    }
    return Statement(this, stmt);
}

bool Database::isDamaged() {
    if (!m_db)
        return false;
    // The quick check reports damage inside the file as rows ("ok" alone when there is none)
    // and still succeeds; a file it cannot start on (not a database, a damaged schema) fails it
    // with a damage code. Any other failure says nothing about the file's pages.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &stmt, nullptr);
    QString first;
    int problems = 0;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* row = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const QString text = row ? QString::fromUtf8(row).simplified() : QString();
            if (text == QLatin1String("ok"))
                continue;
            if (problems++ == 0)
                first = text;
            // A page it could not read is reported as a row too, with the read's error code:
            // only a damage code there is damage.
            const int code = unreadPageCode(text);
            if (code != SQLITE_OK && !isDamageCode(code)) {
                rc = code;
                break;
            }
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    QString error;
    if (rc != SQLITE_OK)
        error = problems > 0 ? QString::fromUtf8(sqlite3_errstr(rc))
                             : QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    if (rc == SQLITE_OK ? problems > 0 : isDamageCode(rc)) {
        if (problems == 0)
            m_lastError = error;
        else if (problems == 1)
            m_lastError = first;
        else
            m_lastError = QStringLiteral("%1 (and %2 more problems)").arg(first).arg(problems - 1);
        // The file is kept as it was found: closing does not fold its log into it.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
        return true;
    }
    if (rc != SQLITE_OK) {
        m_lastError = error;
        qWarning("%s: not checked for damage: %s", qPrintable(fileLabel(m_db)), qPrintable(error));
    }
    return false;
}

Database::Header Database::readHeader(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0)
        return Header::Database;
    // Read through SQLite's own file layer: it keeps the process's locks on the file when the
    // descriptor closes, where closing a descriptor of our own would drop every lock this process
    // holds on it (POSIX), and a layer installed in SQLite sees the same reads as the database.
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs) {
        if (error)
            *error = QStringLiteral("no SQLite file layer");
        return Header::Unreadable;
    }
    const QByteArray encoded = QFile::encodeName(path);
    sqlite3_filename name = sqlite3_create_filename(encoded.constData(), "", "", 0, nullptr);
    auto* file = static_cast<sqlite3_file*>(sqlite3_malloc64(sqlite3_uint64(vfs->szOsFile)));
    static const QByteArray kHeader("SQLite format 3\0", 16);
    char bytes[16] = {};
    int rc = SQLITE_NOMEM;
    int osError = 0;
    if (name && file) {
        std::memset(file, 0, size_t(vfs->szOsFile));
        // errno is read only right after the call that failed: it names the system's reason.
        errno = 0;
        int flags = 0;
        rc = vfs->xOpen(vfs, name, file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &flags);
        if (rc == SQLITE_OK) {
            errno = 0;
            rc = file->pMethods->xRead(file, bytes, int(sizeof bytes), 0);
        }
        osError = errno;
        if (file->pMethods)
            file->pMethods->xClose(file);
    }
    sqlite3_free(file);
    sqlite3_free_filename(name);
    // A file shorter than a header was read whole and is not a database.
    if (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ)
        return std::memcmp(bytes, kHeader.constData(), sizeof bytes) == 0 ? Header::Database
                                                                          : Header::NotDatabase;
    if (error) {
        *error = QString::fromUtf8(sqlite3_errstr(rc));
        if (osError != 0)
            *error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(osError));
    }
    return Header::Unreadable;
}

bool Database::begin() {
    return exec(QStringLiteral("BEGIN EXCLUSIVE"));
}
bool Database::commit() {
    return exec(QStringLiteral("COMMIT"));
}

bool Database::rollback() {
    // A failed statement may already have ended the transaction; rolling back then is no error.
    if (m_db && sqlite3_get_autocommit(m_db))
        return true;
    return exec(QStringLiteral("ROLLBACK"));
}

bool Database::tableExists(const QString& table) {
    Statement st = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                          "lower(name) = lower(?1)"));
    return st.bind(1, table).step();
}

bool Database::columnExists(const QString& table, const QString& column) {
    Statement st = prepare(QStringLiteral("SELECT 1 FROM pragma_table_info(?1) WHERE "
                                          "lower(name) = lower(?2)"));
    return st.bind(1, table).bind(2, column).step();
}

qint64 Database::lastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
int Database::changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}

// --- Statement

Statement::~Statement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_ok(other.m_ok) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_ok = other.m_ok;
    }
    return *this;
}

namespace {
// Records a failed bind: the statement stays usable but step() will not run it.
bool bound(int rc) {
    return rc == SQLITE_OK;
}
} // namespace

Statement& Statement::bind(int index, const QString& value) {
    if (value.isNull())
        return bindNull(index);
    if (!m_stmt)
        return *this;
    const QByteArray text = value.toUtf8();
    if (!bound(sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8))) {
        m_ok = false;
        m_db->setError();
    }
    return *this;
}

Statement& Statement::bind(int index, qint64 value) {
    if (m_stmt && !bound(sqlite3_bind_int64(m_stmt, index, value))) {
        m_ok = false;
        m_db->setError();
    }
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (m_stmt && !bound(sqlite3_bind_double(m_stmt, index, value))) {
        m_ok = false;
        m_db->setError();
    }
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& blob) {
    if (blob.isNull())
        return bindNull(index);
    if (m_stmt && !bound(sqlite3_bind_blob64(m_stmt, index, blob.constData(),
                                             sqlite3_uint64(blob.size()), SQLITE_TRANSIENT))) {
        m_ok = false;
        m_db->setError();
    }
    return *this;
}

Statement& Statement::bind(int index, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return bind(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QByteArray:
        return bind(index, value.toByteArray());
    default:
        return bind(index, value.toString());
    }
}

Statement& Statement::bindNull(int index) {
    if (m_stmt && !bound(sqlite3_bind_null(m_stmt, index))) {
        m_ok = false;
        m_db->setError();
    }
    return *this;
}

bool Statement::step() {
    if (!m_stmt || !m_ok) {
        m_ok = false;
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        m_ok = false;
        m_db->setError();
        if (!m_db->wasBusy())
            logFailure(m_db->m_db, m_db->m_lastError, sqlite3_sql(m_stmt));
    }
    return false;
}

bool Statement::run() {
    while (step()) {
    }
    return m_ok;
}

void Statement::reset() {
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_ok = m_stmt != nullptr;
}

int Statement::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int index) const {
    if (index < 0 || index >= columnCount())
        return {};
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

int Statement::columnIndex(const QString& name) const {
    const int count = columnCount();
    for (int i = 0; i < count; ++i) {
        if (QString::fromUtf8(sqlite3_column_name(m_stmt, i)).compare(name, Qt::CaseInsensitive) ==
            0)
            return i;
    }
    return -1;
}

bool Statement::isNull(int index) const {
    if (index < 0 || index >= columnCount())
        return true;
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

// SQLite's own conversions give the lenient reads: text of a number column, the leading number
// of a text column (0 when there is none).
QString Statement::text(int index) const {
    if (isNull(index))
        return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    return QString::fromUtf8(data, size);
}

qint64 Statement::integer(int index) const {
    if (isNull(index))
        return 0;
    return sqlite3_column_int64(m_stmt, index);
}

double Statement::number(int index) const {
    if (isNull(index))
        return 0;
    return sqlite3_column_double(m_stmt, index);
}

QByteArray Statement::blob(int index) const {
    if (isNull(index))
        return {};
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    return QByteArray(data, size);
}

} // namespace kit::db
