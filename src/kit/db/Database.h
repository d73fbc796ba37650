// A thin RAII wrapper over SQLite's C API. Values are always bound as parameters, never pasted
// into SQL text. Not thread-safe: a connection is used from one queue at a time. A statement that
// fails logs one line with SQLite's message and the statement's text (never its bound values),
// unless it failed only because another connection held the lock (see wasBusy()): the caller
// decides then whether that is worth a line, since it may well try again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace kit::db {

class Statement;

class Database {
public:
    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens or creates the file (its folder must exist). False with lastError() on failure. A
    // file that cannot be written (read-only, immutable) opens for reading, with a log line.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Opens a database in memory holding what `source` holds now. Reading the source needs no
    // write lock, so this works while another process holds one. False with lastError().
    bool openCopyOf(Database& source);

    // Milliseconds to wait for a lock held by another connection.
    void setBusyTimeout(int ms);
    // True when another connection holds the file so that this one could not start writing
    // within `ms` (it waits that long at most); the lock taken to find out is let go at once.
    // Any other answer (a file that cannot be written, an I/O error) is false. Leaves the busy
    // time-out at `ms`.
    bool isLockedElsewhere(int ms);

    // Runs statements that take no parameters (schema, pragmas). False with lastError().
    bool exec(const QString& sql);

    // Prepares one statement; an invalid statement (check isValid()) on error.
    Statement prepare(const QString& sql);

    // Exclusive transaction control; see also Transaction below.
    bool begin();
    bool commit();
    bool rollback();

    // Checks the whole file (SQLite's quick check, which reads every page): true when it is not
    // a database or is damaged anywhere, with the first problem in lastError(). Closing the
    // connection then leaves the file and its log as found. A check that cannot run (the file
    // busy or locked, an I/O error) is no damage: it is logged and answers false.
    bool isDamaged();
    // What the first bytes of the file at `path` say, asked before opening, since SQLite's own
    // first read may already remove the file's log files. A missing or empty file counts as a
    // database (SQLite makes one of it). Only bytes read and found to be something else are
    // NotDatabase; a file that cannot be opened or read (no free descriptor, an I/O error) is
    // Unreadable, with the reason in `error`, and says nothing about its content.
    enum class Header { Database, NotDatabase, Unreadable };
    static Header readHeader(const QString& path, QString* error = nullptr);

    bool tableExists(const QString& table);
    bool columnExists(const QString& table, const QString& column);

    qint64 lastInsertRowId() const;
    int changes() const;
    QString lastError() const { return m_lastError; }
    // True when the last failure was another connection's lock outlasting the busy time-out
    // (SQLite's BUSY or LOCKED): nothing is wrong with the statement or the file.
    bool wasBusy() const;
    sqlite3* handle() const { return m_db; }

private:
    friend class Statement;
    void setError();
    void setError(int code, QString message);
    sqlite3* m_db = nullptr;
    QString m_lastError;
    int m_lastCode = 0;
};

class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters are numbered from 1, as in SQLite.
    Statement& bind(int index, const QString& value); // a null QString binds NULL
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, const QByteArray& blob);
    Statement& bind(int index, const QVariant& value); // by the variant's type; invalid binds NULL
    Statement& bindNull(int index);

    // Advances to the next row: true while a row is available. After the last row (or an
    // error, see ok()) it returns false.
    bool step();
    // Runs a statement that returns no rows; true when it completed.
    bool run();
    bool ok() const { return m_ok; }
    void reset();

    // Column reads are lenient, as the platform's database layer: a number column reads as its
    // text, a text column reads as the number it starts with (0 when it does not).
    int columnCount() const;
    QString columnName(int index) const;
    int columnIndex(const QString& name) const; // -1 when absent
    bool isNull(int index) const;
    QString text(int index) const;
    qint64 integer(int index) const;
    double number(int index) const;
    QByteArray blob(int index) const;
    QString text(const QString& column) const { return text(columnIndex(column)); }
    qint64 integer(const QString& column) const { return integer(columnIndex(column)); }
    double number(const QString& column) const { return number(columnIndex(column)); }

private:
    friend class Database;
    Statement(Database* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    Database* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = true;
};

// An exclusive transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db), m_active(db.begin()) {}
    ~Transaction() {
        if (m_active)
            m_db.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const { return m_active; }
    bool commit() {
        if (!m_active)
            return false;
        m_active = false;
        return m_db.commit();
    }

private:
    Database& m_db;
    bool m_active;
};

} // namespace kit::db
