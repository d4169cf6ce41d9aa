// tessel-cli run --resume as a user meets it: a run killed outright or stopped by a signal, the rerun that is
// refused because it would load the rows twice, the resume that finishes the target (checked by the verify
// layer against the source), and the resumes that are refused with nothing changed.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "ChildProcess.h"
#include "EntryTestSupport.h"
#include "core/Strings.h"
#include "support/Sqlite.h"
#include "support/TargetRows.h"

using namespace tessel;
using namespace tessel::test;
namespace fs = std::filesystem;

namespace {

class CliResume : public ::testing::Test {
  protected:
    void SetUp() override {
        makeSqliteDatabase(m_folder / "big.db",
                           "CREATE TABLE first (id INTEGER PRIMARY KEY, label VARCHAR(20));\n"
                           "INSERT INTO first VALUES (1, 'one'), (2, 'two');\n"
                           "CREATE TABLE big (id INTEGER PRIMARY KEY, label VARCHAR(20));\n"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)\n"
                           "INSERT INTO big SELECT i, 'row ' || i FROM n;\n"
                           "CREATE TABLE last (id INTEGER PRIMARY KEY);\nINSERT INTO last VALUES (7);\n");
        // One table after another, so that a stop or a kill lands in a known table with the ones before done.
        ASSERT_EQ(
            cli({"init", "--sqlite", "big.db", "--target", "big.fdb", "--set", "ParallelTables=1", "big.tessel.sql"})
                .exitStatus,
            0);
    }
    ChildResult cli(const std::vector<std::string>& args, const ChildInteraction& interaction = {}) {
        auto r = runChild(programFolder() / "tessel-cli", args, privateEnvironment(m_folder.path()), m_folder.path(),
                          interaction, 120);
        EXPECT_FALSE(r.timedOut) << "tessel-cli " << ::testing::PrintToString(args) << "\n" << r.err;
        return r;
    }
    tessel::testing::Rows rows(const std::string& sql) {
        return tessel::testing::readRows((m_folder / "big.fdb").string(), 3, sql);
    }
    // What the target holds: its tables' row counts, the progress records and the constraints.
    tessel::testing::Rows targetContent() {
        tessel::testing::Rows all;
        for (const char* sql : {"SELECT COUNT(*) FROM first", "SELECT COUNT(*) FROM big", "SELECT COUNT(*) FROM last",
                                "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS",
                                "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TESSEL$RUN'"}) {
            auto part = rows(sql);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    TempFolder m_folder;
};

}  // namespace

TEST_F(CliResume, ARunKilledInATableIsRefusedWithoutResumeAndFinishedWithIt) {
    // Killed outright in the middle of "big": no handler runs, the records are all that is left.
    auto killed = cli({"run", "big.tessel.sql", "--progress", "lines"}, {"", "5K records committed for big.", SIGKILL});
    ASSERT_EQ(killed.exitStatus, -1) << killed.err;
    const auto kept = rows("SELECT COUNT(*) FROM big");
    const int64_t committed = std::stoll(kept.at(0).at(0));
    EXPECT_GE(committed, 4999);
    EXPECT_LT(committed, 40000);
    // The count recorded for the table is the count of its rows: both committed in one transaction.
    EXPECT_EQ(rows("SELECT ROWS_DONE, IS_DONE FROM TESSEL$RUN WHERE ITEM_KIND = 'TABLE' ORDER BY ITEM_NO"),
              (tessel::testing::Rows{{"2", "1"}, {std::to_string(committed), "0"}}));

    // A plain rerun would load the rows a second time: refused, with the way on, and nothing changed.
    const auto before = targetContent();
    auto again = cli({"run", "big.tessel.sql"});
    EXPECT_EQ(again.exitStatus, 2) << again.err;
    EXPECT_NE(again.err.find("holds part of this same migration"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("tessel-cli run --resume big.tessel.sql"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("UseExisting"), std::string::npos) << again.err;
    EXPECT_EQ(targetContent(), before);
    // Nor may the settings force it.
    auto forced = cli({"run", "big.tessel.sql", "--set", "UseExisting=True"});
    EXPECT_EQ(forced.exitStatus, 2) << forced.err;
    EXPECT_NE(forced.err.find("load its rows twice"), std::string::npos) << forced.err;
    EXPECT_NE(forced.err.find("Next: tessel-cli run --resume big.tessel.sql"), std::string::npos) << forced.err;
    EXPECT_EQ(forced.err.find("UseExisting"), std::string::npos) << forced.err;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM big"), kept);

    // Resumed: checked value by value against the source by the verify layer.
    auto resumed = cli({"run", "--resume", "big.tessel.sql", "--verify", "--progress", "lines"});
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find("Every table matches (3)."), std::string::npos) << resumed.out;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM big"), (tessel::testing::Rows{{"40000"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TESSEL$RUN'"),
              (tessel::testing::Rows{{"0"}}));
    // The keys of the last stage are there.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
              (tessel::testing::Rows{{"3"}}));

    // Finished: nothing to resume.
    const auto finished = targetContent();
    auto twice = cli({"run", "--resume", "big.tessel.sql"});
    EXPECT_EQ(twice.exitStatus, 2) << twice.err;
    EXPECT_NE(twice.err.find("holds no unfinished run"), std::string::npos) << twice.err;
    EXPECT_EQ(targetContent(), finished);
}

TEST_F(CliResume, AStoppedRunSaysWhatTheTargetHoldsAndWhatComesNext) {
    auto stopped = cli({"run", "big.tessel.sql", "--progress", "lines"}, {"", "3K records committed for big.", SIGINT});
    EXPECT_EQ(stopped.exitStatus, 130) << stopped.err;
    const std::string committed = rows("SELECT COUNT(*) FROM big").at(0).at(0);
    EXPECT_NE(stopped.out.find("big.fdb:\n  tables complete: first (2 rows)\n  table cut: big with " + committed +
                               " committed rows"),
              std::string::npos)
        << stopped.out;
    EXPECT_NE(stopped.out.find("  tables not loaded: last\n  stages not run: data, indexes\n"), std::string::npos)
        << stopped.out;
    EXPECT_NE(stopped.out.find("Next: tessel-cli run --resume big.tessel.sql"), std::string::npos) << stopped.out;
    EXPECT_NE(stopped.out.find("  or: tessel-cli run --replace big.tessel.sql"), std::string::npos) << stopped.out;

    // Wrong arguments, and a script of another migration into the same target: refused, nothing changed.
    const auto before = targetContent();
    EXPECT_EQ(cli({"run", "--resume", "--replace", "big.tessel.sql"}).exitStatus, 2);
    EXPECT_EQ(cli({"run", "--resume", "big.tessel.sql", "--output-sql", "x.sql"}).exitStatus, 2);
    ASSERT_EQ(
        cli({"init", "--sqlite", "big.db", "--target", "big.fdb", "--tables", "big", "other.tessel.sql"}).exitStatus,
        0);
    auto other = cli({"run", "--resume", "other.tessel.sql"});
    EXPECT_EQ(other.exitStatus, 2) << other.err;
    EXPECT_NE(other.err.find("another script"), std::string::npos) << other.err;
    EXPECT_EQ(targetContent(), before);

    auto resumed = cli({"run", "--resume", "big.tessel.sql", "--json"});
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM big"), (tessel::testing::Rows{{"40000"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM last"), (tessel::testing::Rows{{"1"}}));
}

// The rows that failed in a table the resume keeps are not loaded again, so nothing but the earlier run's record
// of them is left: their reject file stays in the folder and its load script, and their report entry stays in
// the report, whether or not the resumed run has failed rows of its own (here: the cut table's bad row again).
TEST_F(CliResume, TheFailedRowsOfATableTheResumeKeepsStayInTheRejectsAndTheReport) {
    const char* longLabel = "this label is far too long";
    for (const bool badInCutTable : {false, true}) {
        SCOPED_TRACE(badInCutTable ? "a bad row in the cut table too" : "a bad row in the kept table only");
        const std::string name = badInCutTable ? "cutbad" : "keptbad";
        makeSqliteDatabase(
            m_folder / (name + ".db"),
            std::string("CREATE TABLE first (id INTEGER PRIMARY KEY, label VARCHAR(5));\n"
                        "INSERT INTO first VALUES (1, 'one'), (2, '") +
                longLabel +
                "');\n"
                "CREATE TABLE big (id INTEGER PRIMARY KEY, label VARCHAR(20));\n"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)\n"
                "INSERT INTO big SELECT i, 'row ' || i FROM n;\n" +
                (badInCutTable ? std::string("UPDATE big SET label = '") + longLabel + "' WHERE id = 2;\n" : "") +
                "CREATE TABLE last (id INTEGER PRIMARY KEY);\nINSERT INTO last VALUES (7);\n");
        const std::string script = name + ".tessel.sql";
        const std::string target = name + ".fdb";
        ASSERT_EQ(cli({"init", "--sqlite", name + ".db", "--target", target, script}).exitStatus, 0);
        const fs::path rejects = m_folder / (name + ".tessel_rejects");
        const fs::path report = m_folder / (name + ".tessel_errors.txt");

        auto stopped = cli({"run", script, "--progress", "lines"}, {"", "3K records committed for big.", SIGINT});
        ASSERT_EQ(stopped.exitStatus, 130) << stopped.err;
        const std::string keptFile = fileBytes(rejects / "first.csv");
        ASSERT_NE(keptFile.find(longLabel), std::string::npos) << keptFile;
        const std::string earlierReport = fileBytes(report);
        ASSERT_NE(earlierReport.find("first.csv, line 2"), std::string::npos) << earlierReport;

        auto resumed = cli({"run", "--resume", script});
        // Not everything was migrated: the kept table lacks its failed row.
        EXPECT_EQ(resumed.exitStatus, 1) << resumed.out << resumed.err;
        EXPECT_EQ(tessel::testing::readRows((m_folder / target).string(), 3,
                                            "SELECT (SELECT COUNT(*) FROM first), (SELECT COUNT(*) FROM big), "
                                            "(SELECT COUNT(*) FROM last) FROM RDB$DATABASE"),
                  (tessel::testing::Rows{{"1", badInCutTable ? "39999" : "40000", "1"}}));
        EXPECT_EQ(fileBytes(rejects / "first.csv"), keptFile);
        const std::string schema = fileBytes(rejects / "Schema.ini");
        EXPECT_NE(schema.find("[first.csv]"), std::string::npos) << schema;
        const std::string resumedReport = fileBytes(report);
        EXPECT_EQ(resumedReport.substr(0, earlierReport.size()), earlierReport);
        if (badInCutTable) {
            // The cut table's file starts again with the table: its bad row once, not once per run.
            const std::string cutFile = fileBytes(rejects / "big.csv");
            const std::string record = std::string("\"2\",\"") + longLabel;
            EXPECT_NE(cutFile.find(record), std::string::npos) << cutFile;
            EXPECT_EQ(cutFile.find(record), cutFile.rfind(record)) << cutFile;
            EXPECT_NE(resumedReport.find("A resumed run begins", earlierReport.size()), std::string::npos)
                << resumedReport;
            EXPECT_NE(resumedReport.find("big.csv, line 2", earlierReport.size()), std::string::npos) << resumedReport;
            EXPECT_NE(resumed.out.find("1 error reported in " + name +
                                       ".tessel_errors.txt, after those of the run this "
                                       "one resumed"),
                      std::string::npos)
                << resumed.out;
        } else {
            EXPECT_EQ(resumedReport, earlierReport);
            EXPECT_NE(resumed.out.find("No new errors; the errors of the run this one resumed are reported in " + name +
                                       ".tessel_errors.txt"),
                      std::string::npos)
                << resumed.out;
        }
        EXPECT_NE(resumed.out.find("The rows that failed are kept in " + name + ".tessel_rejects"), std::string::npos)
            << resumed.out;

        // Fixed in their files, the rows load into the same target with the folder's script.
        for (const char* file : {"first.csv", "big.csv"}) {
            std::string text = fileBytes(rejects / file);
            if (const size_t at = text.find(longLabel); at != std::string::npos) {
                writeFile(rejects / file, text.replace(at, std::string_view(longLabel).size(), "fixed"));
            }
        }
        auto load = cli({"run", (rejects / "load.tessel.sql").string()});
        EXPECT_EQ(load.exitStatus, 0) << load.out << load.err;
        EXPECT_EQ(tessel::testing::readRows((m_folder / target).string(), 3, "SELECT label FROM first ORDER BY id"),
                  (tessel::testing::Rows{{"one"}, {"fixed"}}));
        EXPECT_EQ(tessel::testing::readRows((m_folder / target).string(), 3, "SELECT COUNT(*) FROM big"),
                  (tessel::testing::Rows{{"40000"}}));
    }
}

// A run killed before its end has no chance to remove what an earlier run of the script reported: it does so as it
// begins, so that the resume after it keeps no stale reject file as its own and counts no stale report.
TEST_F(CliResume, AResumeAfterAKilledRunKeepsNothingOfTheRunBeforeIt) {
    makeSqliteDatabase(m_folder / "stale.db",
                       "CREATE TABLE first (id INTEGER PRIMARY KEY, label VARCHAR(5));\n"
                       "INSERT INTO first VALUES (1, 'one'), (2, 'far too long');\n"
                       "CREATE TABLE big (id INTEGER PRIMARY KEY, label VARCHAR(20));\n"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)\n"
                       "INSERT INTO big SELECT i, 'row ' || i FROM n;\n");
    ASSERT_EQ(cli({"init", "--sqlite", "stale.db", "--target", "stale.fdb", "stale.tessel.sql"}).exitStatus, 0);
    ASSERT_EQ(cli({"run", "stale.tessel.sql"}).exitStatus, 1);
    ASSERT_TRUE(fs::exists(m_folder / "stale.tessel_rejects" / "first.csv"));
    ASSERT_TRUE(fs::exists(m_folder / "stale.tessel_errors.txt"));

    // The source fixed, the migration started over and killed in its second table.
    makeSqliteDatabase(m_folder / "stale.db", "UPDATE first SET label = 'two' WHERE id = 2;\n");
    auto killed = cli({"run", "--replace", "stale.tessel.sql", "--progress", "lines"},
                      {"", "5K records committed for big.", SIGKILL});
    ASSERT_EQ(killed.exitStatus, -1) << killed.err;
    EXPECT_FALSE(fs::exists(m_folder / "stale.tessel_rejects"));
    EXPECT_FALSE(fs::exists(m_folder / "stale.tessel_errors.txt"));

    auto resumed = cli({"run", "--resume", "stale.tessel.sql"});
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find("No errors."), std::string::npos) << resumed.out;
    EXPECT_FALSE(fs::exists(m_folder / "stale.tessel_rejects"));
    EXPECT_EQ(tessel::testing::readRows((m_folder / "stale.fdb").string(), 3, "SELECT label FROM first ORDER BY id"),
              (tessel::testing::Rows{{"one"}, {"two"}}));
}
