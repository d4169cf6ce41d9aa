// A run watched and stopped from outside: structured progress, a stop request from another thread or from
// the progress sink, and a second thread that reads the settings while the run goes on.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "MigrateTestUtil.h"
#include "core/TextFile.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// A table "big" of `rows` rows and a table "small" of 999.
std::string sourceScript(int rows) {
    return "CREATE TABLE big (id INTEGER, name VARCHAR(20));\n"
           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
           std::to_string(rows) +
           ") INSERT INTO big SELECT x, 'n' || x FROM c;\n"
           "CREATE TABLE small (id INTEGER);\n"
           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 999) "
           "INSERT INTO small SELECT x FROM c;\n";
}

void addScripts(Migration& m) {
    m.script("TABLE: SMALL", "CREATE TABLE SMALL (ID INTEGER)");
    m.script("TABLE: BIG", "CREATE TABLE BIG (ID INTEGER NOT NULL, NAME VARCHAR(20))");
    m.script("PUMP: (small)", "INSERT INTO SMALL (ID) VALUES (:ID)");
    m.script("PUMP: (big)", "INSERT INTO BIG (ID, NAME) VALUES (:ID, :NAME)");
    m.script("INDEX (big): IX1", "CREATE INDEX IX1 ON BIG (NAME)");
    m.script("KEY: (big)", "ALTER TABLE BIG ADD PRIMARY KEY (ID)");
}

int64_t count(const Migration& m, const std::string& table) {
    return std::stoll(m.rows("SELECT COUNT(*) FROM " + table).at(0).at(0));
}

// The write mode in the database's header, read on an attachment of its own.
bool forcedWrites(const std::string& file) {
    return connectTestUser(file, 3)->forcedWrites();
}

// A run control that reads the target's write mode once, when the first rows have been written.
TRunControl watchForcedWrites(const std::string& file, std::optional<bool>& whileLoading) {
    TRunControl control;
    control.progress.onTable = [&file, &whileLoading](const TTableProgress& p) {
        if (!whileLoading && p.rowsWritten > 0) {
            whileLoading = forcedWrites(file);
        }
    };
    return control;
}

}  // namespace

TEST(RunControl, AStopFromAnotherThreadKeepsTheCommittedBatchesOnly) {
    Migration m;
    m.sqliteSource(sourceScript(100000));
    addScripts(m);
    std::stop_source stop;
    std::atomic<int64_t> committed{0};
    TRunControl control;
    control.stop = stop.get_token();
    std::optional<bool> forcedWhileLoading;
    control.progress.onTable = [&](const TTableProgress& p) {
        if (p.sourceTable == "big") {
            committed = p.rowsWritten;
            if (!forcedWhileLoading && p.rowsWritten > 0) {
                forcedWhileLoading = forcedWrites(m.info.IBFileName);
            }
        }
    };
    std::atomic<bool> ended{false};
    std::thread runner([&] {
        m.run(control);
        ended = true;
    });
    while (committed < 3000 && !ended) {
        std::this_thread::yield();
    }
    stop.request_stop();
    runner.join();

    ASSERT_TRUE(m.outcome.stopped.has_value()) << m.errorText();
    EXPECT_FALSE(m.outcome.failure.has_value());
    EXPECT_EQ(m.outcome.stopped->stage, TRunStage::Data);
    EXPECT_EQ(m.outcome.stopped->table, "big");
    const int64_t rows = m.outcome.stopped->rowsCommitted;
    EXPECT_GE(rows, 2999);
    EXPECT_LT(rows, 100000);
    EXPECT_EQ(rows % 1000, 999);  // whole batches: 999, then 1000 each
    EXPECT_EQ(count(m, "BIG"), rows);
    EXPECT_EQ(count(m, "SMALL"), 999);
    EXPECT_EQ(m.outcome.tables.back().rowsWritten, rows);
    // Nothing after the data stage ran.
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX1'"), (Rows{{"0"}}));
    EXPECT_TRUE(m.errors().empty());
    // The new database was loaded without forced writes, and the stop turned them on again.
    EXPECT_EQ(forcedWhileLoading, std::optional<bool>(false));
    EXPECT_TRUE(forcedWrites(m.info.IBFileName));
}

TEST(RunControl, OnlyADatabaseTheRunCreatesIsLoadedWithoutForcedWrites) {
    {
        // Through to the end, and failed by a row under InterruptOnErrors: forced writes are on afterwards.
        for (const bool failing : {false, true}) {
            SCOPED_TRACE(failing ? "failing" : "through");
            Migration m;
            m.sqliteSource(sourceScript(3000) + (failing ? "INSERT INTO big VALUES (NULL, 'no id');" : ""));
            addScripts(m);
            m.info.InterruptOnErrors = failing;
            std::optional<bool> forcedWhileLoading;
            const TRunControl control = watchForcedWrites(m.info.IBFileName, forcedWhileLoading);
            EXPECT_EQ(m.run(control).empty(), !failing) << m.errorText();
            EXPECT_EQ(forcedWhileLoading, std::optional<bool>(false));
            EXPECT_TRUE(forcedWrites(m.info.IBFileName));
        }
    }
    {
        // An existing database is loaded with forced writes on, whichever way it was found: off, it is what a
        // run cut short left behind, and the run turns them on again before it writes.
        for (const bool forced : {false, true}) {
            SCOPED_TRACE(forced ? "forced" : "not forced");
            Migration m;
            m.sqliteSource(sourceScript(3000));
            addScripts(m);
            TestDatabase existing(m.info.IBFileName, 3);
            {
                auto db = connectTestUser(m.info.IBFileName, 3);
                db->disconnect();
                db->params().push_back(forced ? "forced_writes=on" : "forced_writes=off");
                db->connect();
            }
            ASSERT_EQ(forcedWrites(m.info.IBFileName), forced);
            m.info.UseExisting = true;
            std::optional<bool> forcedWhileLoading;
            const TRunControl control = watchForcedWrites(m.info.IBFileName, forcedWhileLoading);
            EXPECT_EQ(m.run(control), "");
            EXPECT_EQ(count(m, "BIG"), 3000);
            EXPECT_EQ(forcedWhileLoading, std::optional<bool>(true));
            EXPECT_EQ(forcedWrites(m.info.IBFileName), true);
        }
    }
}

TEST(RunControl, AStopDuringTheIndexStageRunsNoMoreStatements) {
    Migration m;
    m.sqliteSource("CREATE TABLE small (id INTEGER); INSERT INTO small VALUES (1), (2);");
    m.script("TABLE: SMALL", "CREATE TABLE SMALL (ID INTEGER)");
    m.script("PUMP: (small)", "INSERT INTO SMALL (ID) VALUES (:ID)");
    m.script("INDEX (small): IX1", "CREATE INDEX IX1 ON SMALL (ID)");
    m.script("INDEX (small): IX2", "CREATE DESCENDING INDEX IX2 ON SMALL (ID)");
    m.script("KEY: (small)", "ALTER TABLE SMALL ADD CONSTRAINT UQ UNIQUE (ID)");
    std::stop_source stop;
    TRunControl control;
    control.stop = stop.get_token();
    control.progress.onStage = [&](TRunStage stage) {
        if (stage == TRunStage::Indexes) {
            stop.request_stop();
        }
    };
    m.feedback.clear();
    EXPECT_EQ(m.run(control), "");
    ASSERT_TRUE(m.outcome.stopped.has_value());
    EXPECT_EQ(m.outcome.stopped->stage, TRunStage::Indexes);
    EXPECT_EQ(m.outcome.stopped->table, "");
    EXPECT_EQ(count(m, "SMALL"), 2);
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN ('IX1', 'IX2')"), (Rows{{"0"}}));
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'UQ'"), (Rows{{"0"}}));
    EXPECT_EQ(m.feedback.back(), "Creating indexes...");
}

TEST(RunControl, ProgressGrowsPerTableAndEndsAtItsRowCount) {
    Migration m;
    m.sqliteSource(sourceScript(5000));
    addScripts(m);
    std::map<std::string, TTableProgress> last;
    std::vector<std::string> errors;
    std::vector<TRunStage> stages;
    TRunControl control;
    control.countRows = true;
    control.progress.onStage = [&](TRunStage stage) { stages.push_back(stage); };
    control.progress.onTable = [&](const TTableProgress& p) {
        auto [previous, first] = last.try_emplace(p.sourceTable, p);
        if (!first) {
            if (previous->second.finished) {
                errors.push_back(p.sourceTable + ": a report after the last");
            }
            if (p.rowsRead < previous->second.rowsRead || p.rowsWritten < previous->second.rowsWritten) {
                errors.push_back(p.sourceTable + ": counts went back");
            }
            previous->second = p;
        }
    };
    ASSERT_EQ(m.run(control), "");
    EXPECT_TRUE(errors.empty()) << join(errors, "\n");
    ASSERT_EQ(last.size(), 2u);
    for (const auto& [table, rows] : std::map<std::string, int64_t>{{"small", 999}, {"big", 5000}}) {
        const TTableProgress& p = last.at(table);
        EXPECT_TRUE(p.finished) << table;
        EXPECT_EQ(p.rowsRead, rows) << table;
        EXPECT_EQ(p.rowsWritten, rows) << table;
        EXPECT_EQ(p.rowsTotal, rows) << table;  // counted on request
        EXPECT_EQ(p.targetTable, table) << table;
    }
    EXPECT_EQ(stages,
              (std::vector<TRunStage>{TRunStage::CreatingDatabase, TRunStage::Connecting, TRunStage::Udfs,
                                      TRunStage::Domains, TRunStage::Tables, TRunStage::Data, TRunStage::Indexes,
                                      TRunStage::Checks, TRunStage::Generators, TRunStage::GeneratorValues,
                                      TRunStage::Triggers, TRunStage::Keys, TRunStage::Finished}));
}

// Reports go out every so many rows; the table's last one still says how far its source was read, to the end
// for both outputs (read ahead into a database, row by row into an SQL file).
TEST(RunControl, TheLastReportOfATableReadToItsEndSaysAllOfItWasRead) {
    MemorySource::Table table;
    table.fields = {source::Field{"ID", source::adInteger, {}}};
    for (int i = 1; i <= 1000; ++i) {
        table.rows.push_back({source::Variant::fromInt(i)});
    }
    for (bool textOutput : {false, true}) {
        SCOPED_TRACE(textOutput ? "SQL file" : "database");
        Migration m;
        m.memorySource({{"T", table}});
        if (textOutput) {
            m.writeSqlFile("out.sql");
        }
        m.script("TABLE: T", "CREATE TABLE T (ID INTEGER)");
        m.script("PUMP: (T)", "INSERT INTO T (ID) VALUES (:ID)");
        std::vector<TTableProgress> reports;
        TRunControl control;
        control.progress.onTable = [&](const TTableProgress& p) { reports.push_back(p); };
        ASSERT_EQ(m.run(control), "");
        ASSERT_GE(reports.size(), 3u);
        EXPECT_LT(reports[reports.size() - 2].fractionRead, 1.0);  // 1000 is no multiple of the interval
        EXPECT_TRUE(reports.back().finished);
        EXPECT_EQ(reports.back().rowsRead, 1000);
        EXPECT_DOUBLE_EQ(reports.back().fractionRead, 1.0);
    }
}

// A window reads the settings and the name map while its worker thread migrates: the run must only read
// them (the sanitizer build with threads checks that nothing is written behind the reader's back).
TEST(RunControl, TheSettingsCanBeReadWhileARunGoesOn) {
    Migration m;
    m.sqliteSource(sourceScript(20000));
    addScripts(m);
    m.info.MapMethods = TMapMethods{mmUnderscores};
    (void)m.info.MapColumnName("big", "name", false);
    std::atomic<bool> done{false};
    std::thread runner([&] {
        m.run();
        done = true;
    });
    size_t reads = 0;
    while (!done) {
        std::string seen = m.info.IBFileName + m.info.KnownColumnName("big", "name") +
                           m.info.SourceColumnName("big", "name") + m.info.NameMap().SaveToText();
        for (const auto& script : m.info.Scripts()) {
            seen += script.tag;
        }
        reads += seen.empty() ? 0 : 1;
    }
    runner.join();
    EXPECT_GT(reads, 0u);
    EXPECT_TRUE(m.outcome.completed());
    EXPECT_EQ(count(m, "BIG"), 20000);
}

// However many rows fail, memory keeps the first entries and counts the rest; the report file the caller names
// receives every entry as it comes.
TEST(RunControl, ManyFailingRowsKeepMemoryBoundedAndTheReportFileWhole) {
    constexpr int kRows = 2500;
    MemorySource::Table table;
    table.fields = {source::Field{"ID", source::adInteger, {}}, source::Field{"N", source::adVarWChar, {}}};
    for (int i = 1; i <= kRows; ++i) {
        table.rows.push_back({source::Variant::fromInt(i), source::Variant::fromText("too wide " + std::to_string(i))});
    }
    Migration m;
    m.memorySource({{"T", table}});
    m.script("TABLE: T", "CREATE TABLE T (ID INTEGER, N VARCHAR(2))");
    m.script("PUMP: (T)", "INSERT INTO T (ID, N) VALUES (:ID, :N)");
    TRunControl control;
    control.errorReportFile = m.folder.file("report.txt");
    ASSERT_EQ(m.run(control), "");
    EXPECT_EQ(m.outcome.tables.at(0).rowsFailed, kRows);
    EXPECT_EQ(m.outcome.errorCount, kRows);
    EXPECT_EQ(m.outcome.errors.size(), TMigrationOutcome::kKeptErrors);
    EXPECT_NE(m.errorText().find("... and 1500 more errors, not kept in memory"), std::string::npos);
    const std::string report = readTextFile(control.errorReportFile);
    size_t entries = 0;
    for (const auto& line : splitLines(report)) {
        entries += line == "------" ? 1 : 0;
    }
    EXPECT_EQ(entries, static_cast<size_t>(kRows));
    EXPECT_NE(report.find("'too wide 1'"), std::string::npos);
    EXPECT_NE(report.find("'too wide 2500'"), std::string::npos);

    // A run without failures makes no report file.
    Migration clean;
    clean.memorySource({{"T", MemorySource::Table{table.fields, {table.rows.front()}}}});
    clean.script("TABLE: T", "CREATE TABLE T (ID INTEGER, N VARCHAR(20))");
    clean.script("PUMP: (T)", "INSERT INTO T (ID, N) VALUES (:ID, :N)");
    control.errorReportFile = clean.folder.file("report.txt");
    ASSERT_EQ(clean.run(control), "");
    EXPECT_FALSE(std::filesystem::exists(control.errorReportFile));
}
