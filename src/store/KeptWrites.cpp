// Writes kept while another process holds the database's lock, the copy that answers for them,
// and their replay into the file.
#include "store/KeptWrites.h"

#include "kit/core/Timer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcQrxDb)

namespace store {

using kit::db::Database;
using kit::db::Statement;

// What a write learnt on the copy, slot by slot in the order its body asked (a body runs the
// same statements in the same order each time): the ids its inserts took, the rows each deletion
// deleted, the rows each dropped table held.
struct KeptWrites::Tx::State {
    std::vector<qint64> inserted;
    std::size_t nextInsert = 0;
    std::vector<std::map<qint64, QString>> deleted;
    std::size_t nextDeletion = 0;
    std::vector<std::vector<qint64>> dropped;
    std::size_t nextDrop = 0;
    void rewind() { nextInsert = nextDeletion = nextDrop = 0; }
};

namespace {

QString what(const KeptWrites::Write& w) {
    return w.what.isEmpty() ? w.sql.simplified().left(160) : w.what;
}

bool overlaps(const QSet<QString>& a, const QSet<QString>& b) {
    return std::any_of(a.begin(), a.end(), [&](const QString& c) { return b.contains(c); });
}

QString firstWord(const QString& sql) {
    return sql.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
}

} // namespace

// --- Tx ----------------------------------------------------------------------------------------

KeptWrites::Tx::Tx(KeptWrites& owner, Database& db, Stage stage, const Write& write, State& state)
    : m_owner(owner), m_db(db), m_stage(stage), m_write(write), m_state(state) {}

Statement KeptWrites::Tx::select(const QString& sql, const QList<QString>& values) {
    if (firstWord(sql) != QLatin1String("select")) {
        qWarning("qrx.db: not a read, refused: %s", qPrintable(sql.simplified().left(160)));
        return {};
    }
    Statement st = m_owner.prepare(m_db, sql);
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    return st;
}

bool KeptWrites::Tx::allowed(const QString& table, const QStringList& columns) {
    if (m_write.key.isEmpty())
        return true;
    for (const QString& column : columns) {
        if (!m_write.columns.contains(table + QLatin1Char('.') + column.trimmed())) {
            qWarning("qrx.db: %s writes %s.%s, which its key does not declare; refused",
                     qPrintable(what(m_write)), qPrintable(table), qPrintable(column.trimmed()));
            return false;
        }
    }
    return true;
}

bool KeptWrites::Tx::run(const QString& sql, const QList<QString>& values) {
    const QString word = firstWord(sql);
    if (word == QLatin1String("insert") || word == QLatin1String("replace")) {
        qWarning("qrx.db: an insert goes through insert(); refused: %s",
                 qPrintable(sql.simplified().left(160)));
        return false;
    }
    if (!m_write.key.isEmpty()) {
        // A keyed write is an update of declared columns: "update T set a=?, b=? where ...".
        static const QRegularExpression update(
            QStringLiteral("^\\s*update\\s+(\\w+)\\s+set\\s+(.*?)\\s+where\\s"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = update.match(sql);
        if (!m.hasMatch()) {
            qWarning("qrx.db: a keyed write may only update; refused: %s",
                     qPrintable(sql.simplified().left(160)));
            return false;
        }
        QStringList columns;
        for (const QString& set : m.captured(2).split(QLatin1Char(',')))
            columns << set.section(QLatin1Char('='), 0, 0);
        if (!allowed(m.captured(1), columns))
            return false;
    }
    Statement st = m_owner.prepare(m_db, sql);
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]); // a null text binds NULL
    if (st.run())
        return true;
    if (!m_db.wasBusy()) // a lock is the caller's to tell about: the write is kept
        qWarning("qrx.db: %s", qPrintable(m_db.lastError()));
    return false;
}

bool KeptWrites::Tx::schema(const QString& sql) {
    const QString word = firstWord(sql);
    if (word != QLatin1String("create") && word != QLatin1String("alter") &&
        word != QLatin1String("drop")) {
        qWarning("qrx.db: not a schema statement, refused: %s",
                 qPrintable(sql.simplified().left(160)));
        return false;
    }
    return m_db.exec(sql);
}

bool KeptWrites::Tx::insert(const QString& table, const QString& columns,
                            const QList<QString>& values) {
    if (!allowed(table, columns.split(QLatin1Char(','))))
        return false;
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    // In the copy a row takes an id the file does not use, so that nothing this program holds
    // can mistake it for a row of the file; in the file it takes the file's next id.
    const bool onCopy = m_stage == Stage::OnCopy;
    const QString sql = onCopy ? QStringLiteral("insert into %1 (id,%2) values (?,%3)")
                                     .arg(table, columns, marks.join(QLatin1Char(',')))
                               : QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(table, columns, marks.join(QLatin1Char(',')));
    Statement st = m_owner.prepare(m_db, sql);
    int index = 1;
    const qint64 unwrittenId = m_owner.m_nextUnwrittenId;
    if (onCopy)
        st.bind(index++, unwrittenId);
    for (const QString& value : values)
        st.bind(index++, value); // a null text binds NULL
    if (!st.run()) {
        if (!m_db.wasBusy())
            qWarning("qrx.db: %s", qPrintable(m_db.lastError()));
        return false;
    }
    if (onCopy) {
        ++m_owner.m_nextUnwrittenId;
        m_owner.m_unwrittenIds[unwrittenId] = 0;
        m_state.inserted.push_back(unwrittenId);
    } else if (m_stage == Stage::Replay && m_state.nextInsert < m_state.inserted.size()) {
        // The row the copy gave an id of its own: what names it follows it here.
        m_owner.m_replayIds[m_state.inserted[m_state.nextInsert++]] = m_db.lastInsertRowId();
    }
    return true;
}

bool KeptWrites::Tx::updateOrInsert(const QString& update, const QList<QString>& values,
                                    const QString& table, const QString& columns,
                                    const QList<QString>& insertValues,
                                    const std::function<bool()>& insertWhenMissing) {
    if (!run(update, values))
        return false;
    if (m_db.changes() != 0)
        return true;
    // Run again on the file, it inserts when it did in the copy: the answer given then.
    const bool missing = m_stage == Stage::Replay ? m_state.nextInsert < m_state.inserted.size()
                                                  : insertWhenMissing && insertWhenMissing();
    return !missing || insert(table, columns, insertValues);
}

bool KeptWrites::Tx::deleteRows(const QString& table, const std::vector<qint64>& ids,
                                const QString& column, const QString& equals) {
    if (m_stage == Stage::OnCopy && m_state.nextDeletion == m_state.deleted.size())
        m_state.deleted.emplace_back();
    const bool replay = m_stage == Stage::Replay;
    if (replay && m_state.nextDeletion >= m_state.deleted.size())
        return true; // it deleted nothing in the copy
    std::map<qint64, QString>* seen =
        m_stage == Stage::Now ? nullptr : &m_state.deleted[m_state.nextDeletion++];
    Statement st = m_owner.prepare(
        m_db, QStringLiteral("delete from %1 where id=? and %2 is ?").arg(table, column));
    for (const qint64 id : ids) {
        const std::optional<qint64> target = rowId(id);
        if (!target)
            continue; // its insert is not in this file: no row to delete
        QString value = equals;
        if (replay) {
            const auto found = seen->find(id);
            if (found == seen->end())
                continue;
            value = found->second;
        } else if (value.isNull()) {
            Statement read = m_owner.prepare(
                m_db, QStringLiteral("select %1 from %2 where id=?").arg(column, table));
            read.bind(1, *target);
            if (!read.step()) {
                if (read.ok())
                    continue;
                if (!m_db.wasBusy())
                    qWarning("qrx.db: %s", qPrintable(m_db.lastError()));
                return false;
            }
            value = read.text(0);
        }
        st.reset();
        st.bind(1, *target).bind(2, value);
        if (!st.run()) {
            if (!m_db.wasBusy())
                qWarning("qrx.db: %s", qPrintable(m_db.lastError()));
            return false;
        }
        if (m_stage == Stage::OnCopy && m_db.changes() > 0)
            seen->emplace(id, value);
    }
    return true;
}

bool KeptWrites::Tx::dropTable(const QString& table) {
    if (m_stage == Stage::OnCopy) {
        std::vector<qint64> ids;
        Statement st = m_owner.prepare(m_db, QStringLiteral("select id from ") + table);
        while (st.step())
            ids.push_back(st.integer(0));
        m_state.dropped.push_back(std::move(ids));
    } else if (m_stage == Stage::Replay && m_state.nextDrop < m_state.dropped.size()) {
        Statement del =
            m_owner.prepare(m_db, QStringLiteral("delete from %1 where id=?").arg(table));
        for (const qint64 id : m_state.dropped[m_state.nextDrop++]) {
            const std::optional<qint64> target = rowId(id);
            if (!target)
                continue;
            del.reset();
            if (!del.bind(1, *target).run())
                return false;
        }
        Statement left = m_owner.prepare(m_db, QStringLiteral("select count(*) from ") + table);
        if (!left.step())
            return false;
        if (left.integer(0) > 0)
            return true; // another process's rows stay, and their table
    }
    return m_db.exec(QStringLiteral("drop table ") + table);
}

bool KeptWrites::Tx::tableExists(const QString& table) {
    return m_db.tableExists(table);
}

bool KeptWrites::Tx::columnExists(const QString& table, const QString& column) {
    return m_db.columnExists(table, column);
}

std::optional<qint64> KeptWrites::Tx::rowId(qint64 id) const {
    return m_owner.rowIdIn(m_db, id);
}

int KeptWrites::Tx::changes() const {
    return m_db.changes();
}

bool KeptWrites::Tx::wasBusy() const {
    return m_db.wasBusy();
}

// --- KeptWrites --------------------------------------------------------------------------------

KeptWrites::KeptWrites(kit::SerialQueue& queue, Database& file,
                       std::function<bool(Database&)> makeTables)
    : m_queue(queue), m_db(file), m_makeTables(std::move(makeTables)),
      m_alive(std::make_shared<int>(0)) {}

KeptWrites::~KeptWrites() {
    m_alive.reset();
    if (m_retry)
        m_retry->cancel();
}

Statement KeptWrites::prepare(Database& db, const QString& sql) {
    qCDebug(lcQrxDb).noquote() << sql;
    Statement st = db.prepare(sql);
    if (!st.isValid())
        qWarning("qrx.db: %s", qPrintable(db.lastError()));
    return st;
}

Database& KeptWrites::current() {
    return m_copy.isOpen() ? m_copy : m_db;
}

void KeptWrites::startOnCopy(Database copy) {
    m_copy = std::move(copy);
    copyMade();
    m_setupPending = true;
    armRetry();
    hookQuit();
}

void KeptWrites::copyMade() {
    // Every table's ids, whatever the schema: the copy's own ids start above them.
    Statement tables =
        prepare(m_copy, QStringLiteral("select name from sqlite_master where type='table' and "
                                       "name not like 'sqlite_%'"));
    QStringList names;
    while (tables.step())
        names << tables.text(0);
    for (const QString& name : names) {
        Statement st = m_copy.prepare(QStringLiteral("select max(rowid) from \"%1\"").arg(name));
        if (st.isValid() && st.step())
            m_nextUnwrittenId = std::max(m_nextUnwrittenId, st.integer(0) + 1);
    }
}

bool KeptWrites::transaction(const std::function<void(Database&, bool&)>& fn) {
    // A transaction asked for from inside another (a callback calling the database again)
    // becomes a savepoint of the outer one.
    const bool nested = m_depth > 0;
    // It would write before the writes kept for a lock: not while there are any.
    if (!nested && pending())
        writeKept();
    if (!nested && pending())
        return false;
    const bool started = nested ? m_db.exec(QStringLiteral("SAVEPOINT qrx_nested")) : m_db.begin();
    if (!started)
        return false; // logged by the connection
    ++m_depth;
    bool rollback = false;
    fn(m_db, rollback);
    --m_depth;
    if (nested) {
        if (rollback)
            m_db.exec(QStringLiteral("ROLLBACK TO qrx_nested"));
        m_db.exec(QStringLiteral("RELEASE qrx_nested"));
        return !rollback;
    }
    if (rollback || !m_db.commit()) {
        m_db.rollback();
        return false;
    }
    return true;
}

KeptWrites::Outcome KeptWrites::write(Write w) {
    Kept k{std::move(w), std::make_shared<Tx::State>()};
    // A write from inside another's statements (a callback) is part of that one.
    if (m_depth > 0)
        return runNow(current(), k, m_copy.isOpen() ? Tx::Stage::OnCopy : Tx::Stage::Now);
    // After the writes already kept, never before them.
    writeKept();
    if (pending())
        return keep(std::move(k));
    const Outcome outcome = runNow(m_db, k, Tx::Stage::Now);
    if (outcome != Outcome::Kept)
        return outcome;
    // The first write the lock keeps: from now on statements run on a copy of the file, so that
    // reads see the kept writes and later writes find the rows they made.
    m_copyFailed = !m_copy.openCopyOf(m_db);
    if (m_copyFailed)
        qWarning("qrx.db: cannot copy the database while another process holds its lock (%s); "
                 "until it goes, reads do not see the writes kept for it",
                 qPrintable(m_copy.lastError()));
    else
        copyMade();
    return keep(std::move(k));
}

KeptWrites::Outcome KeptWrites::runNow(Database& db, Kept& k, Tx::Stage stage) {
    *k.state = {};
    Tx tx(*this, db, stage, k.write, *k.state);
    // Inside a transaction (a callback writing), the write is a savepoint of it.
    if (m_depth > 0) {
        if (!db.exec(QStringLiteral("SAVEPOINT qrx_nested")))
            return Outcome::Failed;
        ++m_depth;
        const bool ok = k.write.body(tx);
        --m_depth;
        if (!ok)
            db.exec(QStringLiteral("ROLLBACK TO qrx_nested"));
        db.exec(QStringLiteral("RELEASE qrx_nested"));
        return ok ? Outcome::Written : Outcome::Failed;
    }
    if (!db.begin())
        return db.wasBusy() ? Outcome::Kept : Outcome::Failed;
    ++m_depth;
    const bool ok = k.write.body(tx);
    bool busy = !ok && db.wasBusy();
    --m_depth;
    if (ok && db.commit())
        return Outcome::Written;
    busy = busy || (ok && db.wasBusy());
    db.rollback();
    return busy ? Outcome::Kept : Outcome::Failed;
}

KeptWrites::Outcome KeptWrites::keep(Kept k) {
    const Write& w = k.write;
    // A write of a row kept already takes the earlier one's place when nothing between them
    // writes one of its columns: nothing between reads or overwrites what the earlier one wrote.
    // It adds nothing to keep, so the bound never drops it.
    std::optional<std::size_t> replaced;
    if (!w.key.isEmpty()) {
        for (std::size_t i = m_kept.size(); i-- > 0;) {
            const Write& earlier = m_kept[i].write;
            if (earlier.key == w.key) {
                replaced = i;
                break;
            }
            if (earlier.key.isEmpty() || overlaps(earlier.columns, w.columns))
                break;
        }
    }
    // A save of a row kept already is never lost to the bound, even where another write came
    // between them and it cannot take the earlier one's place: it goes after them, as written.
    // Past the bound only writes of rows already kept come in, each at most once more, so the
    // writes kept stay under twice the bound.
    const bool rowKept =
        replaced ||
        (!w.key.isEmpty() && std::any_of(m_kept.begin(), m_kept.end(),
                                         [&](const Kept& e) { return e.write.key == w.key; }));
    if (!rowKept && int(m_kept.size()) >= kMaxKept) {
        // Not run on the copy either: no read answers with what will not be saved.
        qWarning("qrx.db: still locked by another process, with %d writes waiting; not written: "
                 "%s",
                 kMaxKept, qPrintable(w.sql.simplified().left(160)));
        return Outcome::Failed;
    }
    if (m_copy.isOpen()) {
        const Outcome onCopy = runNow(m_copy, k, Tx::Stage::OnCopy);
        if (onCopy != Outcome::Written) {
            // A write that fails on the copy would fail in the file as well (logged).
            if (m_kept.empty() && !m_setupPending)
                m_copy.close();
            return Outcome::Failed;
        }
    }
    if (m_kept.empty())
        qWarning("qrx.db: locked by another process (%s); writes are kept and written once it is "
                 "free (first: %s)",
                 qPrintable(m_db.lastError()), qPrintable(w.sql.simplified().left(160)));
    if (replaced) {
        // The earlier one inserted the row this one would insert when it finds none: in its
        // place, this one inserts it, and the row takes the id the earlier one gave it.
        Kept& earlier = m_kept[*replaced];
        if (k.state->inserted.empty())
            k.state->inserted = std::move(earlier.state->inserted);
        earlier = std::move(k);
    } else {
        m_kept.push_back(std::move(k));
    }
    armRetry();
    hookQuit();
    return Outcome::Kept;
}

void KeptWrites::hookQuit() {
    // What an end of the program finds kept is tried once more, then logged.
    if (std::exchange(m_quitHooked, true))
        return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        std::weak_ptr<int> alive = m_alive;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this, alive] {
            if (alive.expired())
                return;
            m_queue.sync([this] {
                writeKept();
                logUnwritten();
            });
        });
    }
}

void KeptWrites::armRetry() {
    if (m_retry && m_retry->isPending())
        return;
    m_retry = kit::OneShot::after(kRetryMs, m_queue, [this] {
        writeKept();
        if (pending())
            armRetry();
    });
}

void KeptWrites::writeKept() {
    if (!pending() || !m_db.isOpen() || m_depth > 0)
        return;
    // A try that finds the lock still held answers at once: the main thread may be waiting.
    m_db.setBusyTimeout(0);
    if (m_setupPending) {
        // The log mode cannot change inside a transaction; a file in WAL already is no change.
        const bool wal = m_db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!wal && m_db.wasBusy()) {
            m_db.setBusyTimeout(kBusyWaitMs);
            return;
        }
        if (wal)
            m_db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    const bool begun = m_db.begin();
    m_db.setBusyTimeout(kBusyWaitMs);
    if (!begun && m_db.wasBusy())
        return;
    int written = 0;
    int dropped = 0;
    bool busy = false;
    m_replayIds.clear();
    if (begun) {
        ++m_depth;
        // A start that met the lock makes the tables first: the kept writes fill them.
        if (m_setupPending && m_makeTables && !m_makeTables(m_db))
            busy = m_db.wasBusy();
        for (Kept& k : m_kept) {
            if (busy)
                break;
            if (!m_db.exec(QStringLiteral("SAVEPOINT qrx_kept"))) {
                busy = m_db.wasBusy();
                break;
            }
            k.state->rewind();
            Tx tx(*this, m_db, m_copyFailed ? Tx::Stage::Now : Tx::Stage::Replay, k.write,
                  *k.state);
            const bool ok = k.write.body(tx);
            if (!ok && m_db.wasBusy()) {
                busy = true;
                break;
            }
            if (!ok) {
                m_db.exec(QStringLiteral("ROLLBACK TO qrx_kept"));
                // Its rows are not in the file: what names them finds nothing.
                for (const qint64 id : k.state->inserted)
                    m_replayIds.erase(id);
                qWarning("qrx.db: a kept write failed and is dropped: %s (%s)",
                         qPrintable(what(k.write)), qPrintable(m_db.lastError()));
                ++dropped;
            } else {
                ++written;
            }
            m_db.exec(QStringLiteral("RELEASE qrx_kept"));
        }
        --m_depth;
        if (!busy && m_db.commit()) {
            for (const auto& [unwritten, id] : m_replayIds)
                m_unwrittenIds[unwritten] = id;
            m_replayIds.clear();
            if (dropped == 0)
                qInfo("qrx.db: the lock is gone; %d kept writes written", written);
            else
                qWarning("qrx.db: the lock is gone; %d kept writes written, %d dropped", written,
                         dropped);
            m_kept.clear();
            m_copy.close();
            m_setupPending = false;
            return;
        }
        m_replayIds.clear();
        busy = busy || m_db.wasBusy();
        m_db.rollback();
        if (busy)
            return; // all of them kept, in order, for the next try
    }
    // The file cannot take them at all (an I/O error, a full disk): said, not kept for ever.
    qWarning("qrx.db: %d kept writes could not be written (%s); first: %s", int(m_kept.size()),
             qPrintable(m_db.lastError()),
             qPrintable(m_kept.front().write.sql.simplified().left(160)));
    m_kept.clear();
    m_copy.close();
    m_setupPending = false;
}

void KeptWrites::logUnwritten() {
    if (m_kept.empty())
        return;
    qWarning("qrx.db: still locked by another process; %d kept writes are not saved (first: %s)",
             int(m_kept.size()), qPrintable(m_kept.front().write.sql.simplified().left(160)));
}

void KeptWrites::end() {
    if (m_retry)
        m_retry->cancel();
    writeKept();
    logUnwritten();
    m_kept.clear();
    m_copy.close();
    m_setupPending = false;
}

std::optional<qint64> KeptWrites::rowIdIn(const Database& db, qint64 rowId) const {
    const auto unwritten = m_unwrittenIds.find(rowId);
    if (unwritten == m_unwrittenIds.end())
        return rowId; // a row of the file, read from it or from a copy of it
    if (unwritten->second != 0)
        return unwritten->second; // written since (a copy made later holds it under that id)
    if (&db == &m_copy)
        return rowId;
    if (const auto replayed = m_replayIds.find(rowId); replayed != m_replayIds.end())
        return replayed->second;
    return std::nullopt;
}

std::optional<qint64> KeptWrites::rowIdInFile(qint64 rowId) const {
    return rowIdIn(m_db, rowId);
}

} // namespace store
