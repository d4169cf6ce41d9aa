// Tables compared side by side, each read from source and target at the same time, give the outcome of a
// comparison of one table after another, with progress within each table.

#include <gtest/gtest.h>

#include <map>
#include <stop_token>

#include "migrate/MigrateTestUtil.h"
#include "verify/Verification.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// "big" spans several progress steps (a step every 4096 rows of a side).
const char* kSource = R"(
CREATE TABLE big (id INTEGER PRIMARY KEY, name VARCHAR(20), amount NUMERIC(12,2));
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000)
  INSERT INTO big SELECT x, 'n' || x, x * 0.25 FROM c;
CREATE TABLE small (id INTEGER PRIMARY KEY, what TEXT);
INSERT INTO small VALUES (1, 'a'), (2, 'b'), (3, NULL);
CREATE TABLE nokey (at TIMESTAMP, what TEXT);
INSERT INTO nokey VALUES ('2024-01-01 10:00:00', 'x'), (NULL, 'y');
CREATE VIEW shown AS SELECT id FROM small;
CREATE TABLE tail (id INTEGER PRIMARY KEY);
INSERT INTO tail VALUES (1), (2);
)";

// Migrates kSource and then changes the target in three ways, so the verifications have known
// differences to find.
class Migrated : public Migration {
  public:
    void migrate() {
        sqliteSource(kSource);
        info.GenerateScripts();
        ASSERT_EQ(run(), "");
        ASSERT_EQ(errorText(), "");
        auto db = connectTestUser(info.IBFileName, 3, "UTF8");
        firebird::Transaction tr(*db);
        tr.start();
        // The changes are a value in big at id 7000, past the first progress step; a deleted row
        // in small; and an added row in nokey, which has no key.
        for (const char* sql : {"UPDATE big SET name = 'changed' WHERE id = 7000", "DELETE FROM small WHERE id = 2",
                                "INSERT INTO nokey (what) VALUES ('extra')"}) {
            firebird::Query q(*db, tr);
            q.setSql(sql);
            q.executeImmediate();
        }
        tr.commit();
    }
};

}  // namespace

TEST(ParallelVerify, SideBySideGivesTheOutcomeOfOneTableAfterAnother) {
    Migrated m;
    m.migrate();
    // A single job gives the one-table-after-another result that the parallel runs are compared
    // against.
    m.info.ParallelTables = 1;
    const TVerifyOutcome sequential = VerifyMigration(m.info);
    ASSERT_EQ(sequential.failure, "");
    // Five entries: the four tables and the view shown; tables[0] is big, with its one changed
    // row.
    ASSERT_EQ(sequential.tables.size(), 5u);
    EXPECT_EQ(sequential.tables[0].differingKeys, 1);
    for (const int jobs : {2, 4}) {
        SCOPED_TRACE(jobs);
        m.info.ParallelTables = jobs;
        std::map<std::string, std::vector<TVerifyProgress>> progress;
        TVerifyOptions options;
        options.onProgress = [&progress](const TVerifyProgress& p) { progress[p.table].push_back(p); };
        const TVerifyOutcome parallel = VerifyMigration(m.info, options);
        // Equal JSON and text mean that the parallel runs keep the same table order and the same
        // findings.
        EXPECT_EQ(parallel.json(), sequential.json());
        EXPECT_EQ(parallel.textTable(), sequential.textTable());
        // Within "big": the counts of each side only grow, and the last report says the table is done.
        const auto& big = progress["big"];
        // Ten thousand rows with a step every 4096 give reports near 4096 and 8192, then the
        // finished one, so at least three.
        ASSERT_GE(big.size(), 3u);
        for (size_t i = 1; i < big.size(); ++i) {
            EXPECT_GE(big[i].sourceRows, big[i - 1].sourceRows);
            EXPECT_GE(big[i].targetRows, big[i - 1].targetRows);
        }
        EXPECT_TRUE(big.back().finished);
        // The update changes a value, not a count, so both sides still read all 10000 rows.
        EXPECT_EQ(big.back().sourceRows, 10000);
        EXPECT_EQ(big.back().targetRows, 10000);
        EXPECT_TRUE(progress["small"].back().finished);
    }
}

TEST(ParallelVerify, AStopEndsEveryTableAndKeepsTheComparedOnesInOrder) {
    Migrated m;
    m.migrate();
    std::vector<std::string> order;
    for (const auto& table : VerifyMigration(m.info).tables) {
        order.push_back(table.table);
    }
    m.info.ParallelTables = 2;
    std::stop_source stop;
    TVerifyOptions options;
    options.stop = stop.get_token();
    // The stop is requested while big is still being read, which ends big before it finishes.
    options.onProgress = [&stop](const TVerifyProgress& p) {
        if (p.table == "big" && !p.finished) {
            stop.request_stop();
        }
    };
    const TVerifyOutcome outcome = VerifyMigration(m.info, options);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.ok());
    // "big" was stopped within its rows: it is not in the outcome; the tables that are keep the list's order.
    size_t last = 0;
    for (const auto& table : outcome.tables) {
        EXPECT_NE(table.table, "big");
        // Each table's index in the sequential order; a non-decreasing series shows that the
        // stopped outcome keeps that order.
        const size_t at = static_cast<size_t>(std::find(order.begin(), order.end(), table.table) - order.begin());
        EXPECT_GE(at, last) << table.table;
        last = at;
    }
}

TEST(ParallelVerify, ASourceThatCannotOpenAnotherConnectionFailsTheVerification) {
    Migrated m;
    m.migrate();
    m.info.ParallelTables = 3;
    int opened = 0;
    TVerifyOptions options;
    // Only the first call gets a connection and any later call throws; with three parallel tables
    // a second connection is needed, and its error becomes the outcome's failure.
    options.connectionOpener = [&opened](const std::string& text) -> std::unique_ptr<source::Connection> {
        if (++opened > 1) {
            throw source::SourceError("too many connections");
        }
        return source::openConnection(text);
    };
    const TVerifyOutcome outcome = VerifyMigration(m.info, options);
    EXPECT_EQ(outcome.failure, "too many connections");
}
