// What a write must keep is checked as it runs: an insert only through insert(), a keyed write
// only on the columns it declares, and a later write of a key takes an earlier one's place only
// past writes of other columns.
#include "store/KeptWrites.h"

#include "support/LogLines.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using kit::db::Database;
using store::KeptWrites;
using testsupport::LogLines;

class KeptWritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("t.db");
        queue.sync([&] {
            ASSERT_TRUE(file.open(path));
            ASSERT_TRUE(file.exec("PRAGMA journal_mode=WAL"));
            ASSERT_TRUE(file.exec("create table t(id integer primary key autoincrement, "
                                  "name text, a text, b text)"));
            file.setBusyTimeout(KeptWrites::kBusyWaitMs);
        });
    }
    void TearDown() override {
        queue.sync([&] {
            kept.reset();
            file.close();
        });
    }
    KeptWrites::Outcome write(KeptWrites::Write w) {
        KeptWrites::Outcome outcome = KeptWrites::Outcome::Failed;
        queue.sync([&] { outcome = kept->write(std::move(w)); });
        return outcome;
    }
    int count() {
        int n = 0;
        queue.sync([&] { n = kept->count(); });
        return n;
    }
    // A keyed update of `column` of the row `name`.
    static KeptWrites::Write set(const QString& name, const QString& column, const QString& value,
                                 QSet<QString> declared = {}) {
        KeptWrites::Write w;
        w.key = column + "\n" + name;
        w.columns = declared.isEmpty() ? QSet<QString>{"t." + column} : declared;
        w.sql = QString("update t set %1=? where name=?").arg(column);
        w.body = [sql = w.sql, value, name](KeptWrites::Tx& tx) {
            return tx.run(sql, {value, name});
        };
        return w;
    }

    QTemporaryDir dir;
    QString path;
    kit::SerialQueue queue{"kept writes test"};
    Database file;
    std::unique_ptr<KeptWrites> kept =
        std::make_unique<KeptWrites>(queue, file, [](Database&) { return true; });
};

TEST_F(KeptWritesTest, AWriteOutsideItsRulesIsRefused) {
    const struct {
        const char* name;
        KeptWrites::Write write;
        const char* logged;
    } cases[] = {
        {"an insert that is not insert()",
         {{},
          {},
          "insert",
          {},
          [](KeptWrites::Tx& tx) { return tx.run("insert into t (name) values (?)", {"x"}); }},
         "an insert goes through insert()"},
        {"a keyed update of a column it does not declare", set("x", "a", "1", {"t.b"}),
         "writes t.a, which its key does not declare"},
        {"a keyed insert of a column it does not declare",
         {"k",
          {"t.name"},
          "insert",
          {},
          [](KeptWrites::Tx& tx) {
              return tx.insert("t", "name,a", {"x", "1"});
          }},
         "writes t.a, which its key does not declare"},
        {"a keyed write that is not an update",
         {"k",
          {"t.name"},
          "delete",
          {},
          [](KeptWrites::Tx& tx) { return tx.run("delete from t where name=?", {"x"}); }},
         "a keyed write may only update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines lines;
        EXPECT_EQ(write(c.write), KeptWrites::Outcome::Failed);
        EXPECT_TRUE(lines.has(c.logged)) << lines.joined();
    }
}

// Under another process's lock: a later save of a key replaces the earlier one past writes of
// other columns, but not past one that writes its columns, which would then come after it.
TEST_F(KeptWritesTest, ALaterWriteOfAKeyTakesTheEarlierOnesPlaceOnlyPastOtherColumns) {
    testsupport::ScopedVirtualClock clock;
    KeptWrites::Write insert;
    insert.sql = "insert";
    insert.body = [](KeptWrites::Tx& tx) { return tx.insert("t", "name", {"x"}); };
    ASSERT_EQ(write(insert), KeptWrites::Outcome::Written);
    Database holder;
    ASSERT_TRUE(holder.open(path));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
    LogLines lines;
    EXPECT_EQ(write(set("x", "a", "1")), KeptWrites::Outcome::Kept);
    EXPECT_EQ(write(set("y", "b", "2")), KeptWrites::Outcome::Kept); // other columns
    EXPECT_EQ(write(set("x", "a", "3")), KeptWrites::Outcome::Kept);
    EXPECT_EQ(count(), 2);
    // "a" of another row: the same column, so the next save of x goes after it.
    EXPECT_EQ(write(set("y", "a", "4")), KeptWrites::Outcome::Kept);
    EXPECT_EQ(write(set("x", "a", "5")), KeptWrites::Outcome::Kept);
    EXPECT_EQ(count(), 4);
    ASSERT_TRUE(holder.rollback());
    clock.clock.advance(KeptWrites::kRetryMs);
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(lines.has("4 kept writes written")) << lines.joined();
    queue.sync([&] {
        kit::db::Statement st = file.prepare("select a from t where name='x'");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "5");
    });
}

} // namespace
