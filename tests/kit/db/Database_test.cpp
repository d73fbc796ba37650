// Tests of the SQLite wrapper: transactions, lenient reads, bound parameters, error texts and
// the log line of a failing statement.
#include "kit/db/Database.h"

#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using kit::db::Database;
using kit::db::Statement;
using kit::db::Transaction;

namespace {

// Exercises the wrapper against a real SQLite file: every test gets its own temporary folder and
// an open connection to a table with a text, an integer and a real column. Statements are prepared
// on that connection, bound by 1-based index, then run for a write or stepped for rows; failures
// show in the return values, with the message kept by the connection. Some tests open a second
// connection on the same path, to read what was committed or to meet a lock.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(db.open(dir.filePath("t.db"))) << db.lastError().toStdString();
        ASSERT_TRUE(db.exec("CREATE TABLE t (name TEXT, num INTEGER, real REAL)"));
    }
    // Reads through the same connection as the tests write, so it also counts rows of a
    // transaction still open.
    int count() {
        Statement st = db.prepare("SELECT count(*) FROM t");
        EXPECT_TRUE(st.step());
        return int(st.integer(0));
    }
    QTemporaryDir dir;
    // Declared after the folder, so it is destroyed before the folder is removed.
    Database db;
};

TEST_F(DatabaseTest, RolledBackTransactionLeavesNothing) {
    {
        Transaction tx(db);
        ASSERT_TRUE(tx.isActive());
        ASSERT_TRUE(db.prepare("INSERT INTO t (name) VALUES (?1)").bind(1, QString("a")).run());
        EXPECT_EQ(count(), 1);
        // Leaves without commit: the destructor rolls back.
    }
    EXPECT_EQ(count(), 0);

    // SQLite does not nest BEGIN, so success here also shows that the destructor above ended its
    // transaction.
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.prepare("INSERT INTO t (name) VALUES ('b')").run());
    ASSERT_TRUE(db.rollback());
    EXPECT_EQ(count(), 0);

    {
        // The count is taken after this scope closes, so it also proves that the destructor does
        // not undo a commit.
        Transaction tx(db);
        ASSERT_TRUE(db.prepare("INSERT INTO t (name) VALUES ('c')").run());
        EXPECT_TRUE(tx.commit());
    }
    EXPECT_EQ(count(), 1);
}

TEST_F(DatabaseTest, ReopenedFileKeepsCommittedRows) {
    ASSERT_TRUE(db.prepare("INSERT INTO t (name, num) VALUES (?1, ?2)")
                    .bind(1, QString("x"))
                    .bind(2, 7)
                    .run());
    db.close();
    Database again;
    ASSERT_TRUE(again.open(dir.filePath("t.db")));
    Statement st = again.prepare("SELECT name, num FROM t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text("name"), "x");
    EXPECT_EQ(st.integer("num"), 7);
}

TEST_F(DatabaseTest, LenientReads) {
    Statement ins = db.prepare("INSERT INTO t (name, num, real) VALUES (?1, ?2, ?3)");
    // The integer needs more than 32 bits, so a narrowing on the way in or out would change the
    // text read below.
    ASSERT_TRUE(ins.bind(1, QString("42abc")).bind(2, qint64(1234567890123)).bind(3, 2.5).run());
    // SQLite refuses new bindings on a statement that was stepped and not reset.
    ins.reset();
    // Two ways to store NULL: an explicit call for column 2 and an empty QVariant for column 3.
    ASSERT_TRUE(ins.bind(1, QString("text")).bindNull(2).bind(3, QVariant()).run());

    Statement st = db.prepare("SELECT name, num, real FROM t ORDER BY rowid");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer("name"), 42);          // text read as the number it starts with
    EXPECT_EQ(st.text("num"), "1234567890123"); // integer read as text
    EXPECT_EQ(st.text("real"), "2.5");          // real read as text
    EXPECT_EQ(st.integer("real"), 2);
    EXPECT_DOUBLE_EQ(st.number("name"), 42.0);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer("name"), 0); // no leading number
    EXPECT_TRUE(st.isNull(1));
    EXPECT_TRUE(st.text("num").isNull());
    EXPECT_EQ(st.integer("num"), 0);
    EXPECT_TRUE(st.isNull(2));
    EXPECT_EQ(st.integer("missing"), 0); // absent column
    // A step returns false both at the end of the rows and on an error; ok() tells the two apart.
    EXPECT_FALSE(st.step());
    EXPECT_TRUE(st.ok());
}

TEST_F(DatabaseTest, BoundTextIsNeverSql) {
    const QString hostile = "x'); DROP TABLE t; --";
    ASSERT_TRUE(db.prepare("INSERT INTO t (name) VALUES (?1)").bind(1, hostile).run());
    Statement st = db.prepare("SELECT name FROM t WHERE name = ?1");
    ASSERT_TRUE(st.bind(1, hostile).step());
    EXPECT_EQ(st.text(0), hostile);
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_TRUE(db.columnExists("t", "real"));
    EXPECT_FALSE(db.columnExists("t", "nope"));
    // Pasted into a quoted literal, this name would make the condition true for every row; as a
    // plain value it matches no table.
    EXPECT_FALSE(db.tableExists("t' OR '1'='1"));
}

TEST_F(DatabaseTest, ErrorsCarrySqliteMessage) {
    // SQLite looks up table names while preparing, so the failure comes before any step.
    Statement bad = db.prepare("SELECT * FROM no_such_table");
    EXPECT_FALSE(bad.isValid());
    EXPECT_TRUE(db.lastError().contains("no such table: no_such_table"))
        << db.lastError().toStdString();
    EXPECT_FALSE(bad.step());
    EXPECT_FALSE(bad.ok());

    ASSERT_TRUE(db.exec("CREATE TABLE u (k TEXT PRIMARY KEY NOT NULL)"));
    ASSERT_TRUE(db.prepare("INSERT INTO u VALUES (?1)").bind(1, QString("k")).run());
    {
        // One line with SQLite's message and the statement, never the value bound to it.
        testsupport::LogLines log;
        Statement dup = db.prepare("INSERT INTO u VALUES (?1)");
        EXPECT_FALSE(dup.bind(1, QString("k")).run());
        EXPECT_TRUE(db.lastError().contains("UNIQUE constraint failed: u.k"))
            << db.lastError().toStdString();
        ASSERT_EQ(log.lines().size(), 1) << log.joined();
        // The log names the file without its folder and keeps ?1 as written.
        EXPECT_EQ(log.lines()[0],
                  "t.db: UNIQUE constraint failed: u.k (in: INSERT INTO u VALUES (?1))");

        EXPECT_FALSE(db.exec("NOT SQL AT ALL"));
        EXPECT_TRUE(db.lastError().contains("syntax error")) << db.lastError().toStdString();
        ASSERT_EQ(log.lines().size(), 2) << log.joined();
        EXPECT_TRUE(log.lines()[1].contains("syntax error")) << log.joined();
    }

    // SQLite creates a missing file but not a missing folder.
    Database none;
    EXPECT_FALSE(none.open(dir.filePath("missing-folder/x.db")));
    EXPECT_FALSE(none.lastError().isEmpty());
}

TEST_F(DatabaseTest, BusyTimeoutWaitsThenReportsLock) {
    Database other;
    ASSERT_TRUE(other.open(dir.filePath("t.db")));
    other.setBusyTimeout(10);
    ASSERT_TRUE(db.begin()); // exclusive: the other connection cannot even read
    EXPECT_FALSE(other.exec("INSERT INTO t (name) VALUES ('z')"));
    EXPECT_TRUE(other.lastError().contains("locked")) << other.lastError().toStdString();
    ASSERT_TRUE(db.commit());
    EXPECT_TRUE(other.exec("INSERT INTO t (name) VALUES ('z')"));
}

} // namespace
