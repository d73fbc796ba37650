// The writes of the local database that another process's lock holds back, and the copy of the
// file in memory that answers for them meanwhile.
//
// A write is a body of statements run in one transaction through a Tx, the only way its
// statements reach a connection. When the file is free it runs there at once. When another
// process holds the write lock (a database shell with an open write, a sync tool) the write is
// kept, in order with every write after it, and from the first kept write until the lock goes
// every statement runs on a copy of the file in memory taken then: reads answer from it, and a
// write that depends on a kept one (an update or a deletion of a row it inserted) finds the row
// there. Once the lock goes the kept writes are run again, in order, in one transaction on the
// file (tried every kRetryMs on the database queue).
//
// What a write must keep holds by construction or is checked as it runs:
// - Every insert goes through Tx::insert. In the copy a row takes an id from a range the file
//   does not use; in the file it takes the file's next id (another process may have taken the
//   ids the copy would have given), and every later write that names the row by an id (a
//   deletion, rowIdIn) follows it there. Tx::run refuses an insert.
// - An update that inserts its row when there is none is Tx::updateOrInsert: run again on the
//   file, it inserts exactly when it did in the copy.
// - A deletion by id written after the lock deletes only the rows it deleted in the copy, with
//   the same title (Tx::deleteRows): never a row this program did not insert or read.
// - A write with a key declares the columns it writes, and a statement that writes another
//   column fails. A later write of the same key takes the earlier one's place only when no write
//   between them writes one of its columns (or has no key), so that the order of what the file
//   gets never changes.
// A kept write that the file refuses once the lock goes is logged by what it was and counted
// apart from those written.
//
// Not thread-safe: every call is made on the owner's database queue (`queue`).
#pragma once

#include "kit/core/DispatchQueue.h"
#include "kit/db/Database.h"

#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class OneShot;
}

namespace store {

class KeptWrites {
public:
    // `makeTables` makes the tables the file lacks, inside the transaction that writes the kept
    // writes of a start that met the lock (false when it could not).
    KeptWrites(kit::SerialQueue& queue, kit::db::Database& file,
               std::function<bool(kit::db::Database&)> makeTables);
    ~KeptWrites();
    KeptWrites(const KeptWrites&) = delete;
    KeptWrites& operator=(const KeptWrites&) = delete;

    static constexpr int kBusyWaitMs = 50;
    static constexpr int kRetryMs = 250;
    static constexpr int kMaxKept = 1000;
    // Ids of rows inserted in the copy start here (the file's own ids stay below).
    static constexpr qint64 kUnwrittenRowIds = 1'000'000'000'000'000;

    class Tx;
    struct Write {
        // Writes of the same key write the same columns of the same rows; empty: none.
        QString key;
        // The columns a keyed write writes, "table.column"; its statements may write no other.
        QSet<QString> columns;
        QString sql;  // the first statement, for the log
        QString what; // what it writes, for the log when it is dropped (empty: `sql`)
        std::function<bool(Tx&)> body;
    };
    enum class Outcome { Written, Kept, Failed };

    // The one path of a write's statements to the connection it runs on.
    class Tx {
    public:
        enum class Stage {
            Now,    // on the file, as it is asked for
            OnCopy, // on the copy, kept for the file
            Replay  // on the file, after the copy (a copy was there)
        };
        Stage stage() const { return m_stage; }
        // Reads, within the write.
        kit::db::Statement select(const QString& sql, const QList<QString>& values = {});
        // One statement with `values` (a null text binds NULL); false, logged, on failure. An
        // insert is refused (see insert), and a keyed write's update may set its columns only.
        bool run(const QString& sql, const QList<QString>& values);
        // Schema statements (create, alter, drop) without parameters.
        bool schema(const QString& sql);
        // Inserts a row of `table` with `values` for `columns` (comma-separated).
        bool insert(const QString& table, const QString& columns, const QList<QString>& values);
        // Runs `update`; when it changed no row and `insertWhenMissing` answers true (asked when
        // it runs now or on the copy; run again on the file, the copy's answer holds), inserts
        // the row as insert() does.
        bool updateOrInsert(const QString& update, const QList<QString>& values,
                            const QString& table, const QString& columns,
                            const QList<QString>& insertValues,
                            const std::function<bool()>& insertWhenMissing);
        // Deletes the rows of `table` with these ids (as rowIdIn() finds them) whose `column`
        // equals `equals`, or holds what it held in the copy when `equals` is null. Run again on
        // the file, only the rows it deleted in the copy.
        bool deleteRows(const QString& table, const std::vector<qint64>& ids, const QString& column,
                        const QString& equals = {});
        // Deletes every row of `table` and the table; run again on the file, the rows it held in
        // the copy, and the table only when nothing else is left in it.
        bool dropTable(const QString& table);
        // Whether the table exists, and has the column.
        bool tableExists(const QString& table);
        bool columnExists(const QString& table, const QString& column);
        // The id the row `rowId` has on this connection; none when its insert is not in it.
        std::optional<qint64> rowId(qint64 rowId) const;
        // Rows the last statement changed; whether it failed on another process's lock.
        int changes() const;
        bool wasBusy() const;

    private:
        friend class KeptWrites;
        struct State; // what a write learnt on the copy, for its run on the file
        Tx(KeptWrites& owner, kit::db::Database& db, Stage stage, const Write& write, State& state);
        bool allowed(const QString& table, const QStringList& columns);
        KeptWrites& m_owner;
        kit::db::Database& m_db;
        Stage m_stage;
        const Write& m_write;
        State& m_state;
    };

    // Runs the write now, or keeps it when writes are kept already or the lock is met (then the
    // copy is made, unless it is open). Inside a running write or transaction, it is part of it.
    Outcome write(Write w);
    // The exclusive transaction of QRXDao::inTransaction (see there): never kept.
    bool transaction(const std::function<void(kit::db::Database&, bool&)>& fn);
    // A start that met the lock: `copy` answers from now on, and the file gets its log mode, its
    // tables and the kept writes once the lock goes.
    void startOnCopy(kit::db::Database copy);
    // The connection reads run on: the copy while writes are kept, else the file.
    kit::db::Database& current();
    // Kept writes (and a start's setup) still to write.
    int count() const { return int(m_kept.size()); }
    bool pending() const { return !m_kept.empty() || m_setupPending; }
    // Tries to write what is kept now.
    void writeKept();
    // The end: what is kept is tried once more, then logged, and forgotten.
    void end();
    // See QRXDao::rowIdInFile.
    std::optional<qint64> rowIdInFile(qint64 rowId) const;

private:
    // A kept write, with what it learnt on the copy.
    struct Kept {
        Write write;
        std::shared_ptr<Tx::State> state;
    };
    Outcome runNow(kit::db::Database& db, Kept& k, Tx::Stage stage);
    Outcome keep(Kept k);
    void armRetry();
    void hookQuit();
    void logUnwritten();
    void copyMade();
    std::optional<qint64> rowIdIn(const kit::db::Database& db, qint64 rowId) const;
    kit::db::Statement prepare(kit::db::Database& db, const QString& sql);

    kit::SerialQueue& m_queue;
    kit::db::Database& m_db;
    std::function<bool(kit::db::Database&)> m_makeTables;
    kit::db::Database m_copy;  // open while writes are kept
    bool m_copyFailed = false; // reads see the file meanwhile
    bool m_setupPending = false;
    int m_depth = 0; // transactions and writes running
    std::deque<Kept> m_kept;
    // Ids given to rows inserted in the copy, each with the id the file gave it (0 until it is
    // written, and when its insert was dropped); those the replay under way gave.
    std::map<qint64, qint64> m_unwrittenIds;
    std::map<qint64, qint64> m_replayIds;
    qint64 m_nextUnwrittenId = kUnwrittenRowIds;
    std::shared_ptr<kit::OneShot> m_retry;
    bool m_quitHooked = false;
    std::shared_ptr<int> m_alive; // gone once destruction starts (the end-of-program hook)
};

} // namespace store
