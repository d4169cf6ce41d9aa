// A run stopped at several points and resumed ends with the same target as a run that went through; the
// progress records in the target refuse what cannot be resumed and say what a stopped run kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stop_token>

#include "MigrateTestUtil.h"
#include "migrate/TargetProgress.h"
#include "support/MigrationComparer.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// "small" 999 rows, "big" 5000, "tail" 10.
constexpr const char* kSource =
    "CREATE TABLE small (id INTEGER PRIMARY KEY, name VARCHAR(20));\n"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 999) "
    "INSERT INTO small SELECT x, 's' || x FROM c;\n"
    "CREATE TABLE big (id INTEGER PRIMARY KEY, name VARCHAR(20));\n"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
    "INSERT INTO big SELECT x, 'b' || x FROM c;\n"
    "CREATE TABLE tail (id INTEGER PRIMARY KEY);\n"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10) INSERT INTO tail SELECT x FROM c;\n";

void addScripts(Migration& m) {
    m.script("TABLE: SMALL", "CREATE TABLE SMALL (ID INTEGER NOT NULL, NAME VARCHAR(20))");
    m.script("TABLE: BIG", "CREATE TABLE BIG (ID INTEGER NOT NULL, NAME VARCHAR(20))");
    m.script("TABLE: TAIL", "CREATE TABLE TAIL (ID INTEGER NOT NULL)");
    m.script("PUMP: (small)", "INSERT INTO SMALL (ID, NAME) VALUES (:ID, :NAME)");
    m.script("PUMP: (big)", "INSERT INTO BIG (ID, NAME) VALUES (:ID, :NAME)");
    m.script("PUMP: (tail)", "INSERT INTO TAIL (ID) VALUES (:ID)");
    m.script("INDEX (big): IX_BIG", "CREATE INDEX IX_BIG ON BIG (NAME)");
    m.script("INDEX (small): IX_SMALL", "CREATE DESCENDING INDEX IX_SMALL ON SMALL (NAME)");
    m.script("GENERATOR: G", "CREATE GENERATOR G_BIG");
    m.script("GEN_INIT: G", "SET GENERATOR G_BIG TO 5000");
    m.script("KEY: (small)", "ALTER TABLE SMALL ADD CONSTRAINT PK_SMALL PRIMARY KEY (ID)");
    m.script("KEY: (big)", "ALTER TABLE BIG ADD CONSTRAINT PK_BIG PRIMARY KEY (ID)");
    m.script("KEY: (tail)", "ALTER TABLE TAIL ADD CONSTRAINT PK_TAIL PRIMARY KEY (ID)");
}

// The target as text: every row of every table, the user tables, indexes, constraints and generators.
Rows snapshot(const Migration& m) {
    Rows all;
    for (const char* sql : {
             "SELECT 'SMALL', ID, NAME FROM SMALL ORDER BY ID",
             "SELECT 'BIG', ID, NAME FROM BIG ORDER BY ID",
             "SELECT 'TAIL', ID, '' FROM TAIL ORDER BY ID",
             "SELECT 'RELATION', TRIM(RDB$RELATION_NAME), '' FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2",
             "SELECT 'INDEX', TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME) || COALESCE(RDB$INDEX_TYPE, 0) FROM "
             "RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2",
             "SELECT 'CONSTRAINT', TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONSTRAINT_TYPE) FROM RDB$RELATION_CONSTRAINTS "
             "WHERE RDB$CONSTRAINT_NAME NOT STARTING WITH 'INTEG_' ORDER BY 2",
             "SELECT 'GENERATOR', TRIM(RDB$GENERATOR_NAME), GEN_ID(G_BIG, 0) FROM RDB$GENERATORS WHERE "
             "RDB$SYSTEM_FLAG = 0 ORDER BY 2",
         }) {
        // The generator query calls GEN_ID(G_BIG, 0), so it is skipped whenever a stopped run has
        // not yet created G_BIG; every other query runs in any state the target can be in.
        if (std::string_view(sql).find("G_BIG") != std::string_view::npos &&
            m.rows("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G_BIG'") == Rows{{"0"}}) {
            continue;  // not made yet
        }
        // The parts are appended in the fixed order of the list above, so two snapshots compare
        // equal only if every table, catalog entry and generator value matches row for row.
        Rows part = m.rows(sql);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Builds the reference target with a run that is never stopped. An empty message means success,
// and a completed run must leave nothing in kept.
Rows cleanRun() {
    Migration clean;
    clean.sqliteSource(kSource);
    addScripts(clean);
    EXPECT_EQ(clean.run(), "");
    EXPECT_TRUE(clean.outcome.completed());
    EXPECT_FALSE(clean.outcome.kept.has_value());
    return snapshot(clean);
}

// Renders each kept table as "table:rows", for example "small:999", so expectations can be written
// as plain strings.
std::vector<std::string> names(const std::vector<TKeptTable>& tables) {
    std::vector<std::string> out;
    for (const auto& t : tables) {
        out.push_back(t.table + ":" + std::to_string(t.rows));
    }
    return out;
}

}  // namespace

TEST(Resume, AStoppedRunResumedEndsWithTheTargetOfACleanRun) {
    const Rows expected = cleanRun();
    // One stop point per case: atStage or atTable decides when stopWhen fires, and the remaining
    // fields are what the kept record must report afterwards.
    struct Case {
        const char* name;
        std::function<bool(TRunStage)> atStage;
        std::function<bool(const TTableProgress&)> atTable;
        std::vector<std::string> complete;
        std::optional<std::string> cut;  // "table:rows"
        std::vector<std::string> notLoaded;
        std::vector<TRunStage> stagesNotRun;
    };
    // The statement stages that follow the data. A stop anywhere before them leaves all four
    // unrun, and withData prefixes whatever else was left.
    const std::vector<TRunStage> afterData{TRunStage::Indexes, TRunStage::Generators, TRunStage::GeneratorValues,
                                           TRunStage::Keys};
    auto withData = [&](std::vector<TRunStage> stages) {
        stages.insert(stages.end(), afterData.begin(), afterData.end());
        return stages;
    };
    // Worked case "in a table": the stop fires once big reports 1999 rows. Small is then complete
    // at 999, big is cut at 1999, and tail is not loaded. Data itself is still unrun, because big
    // never finished.
    const std::vector<Case> cases{
        {"while creating tables",
         [](TRunStage s) { return s == TRunStage::Tables; },
         nullptr,
         {},
         std::nullopt,
         {"small", "big", "tail"},
         withData({TRunStage::Tables, TRunStage::Data})},
        {"in a table",
         nullptr,
         [](const TTableProgress& p) { return p.sourceTable == "big" && p.rowsWritten >= 1999; },
         {"small:999"},
         "big:1999",
         {"tail"},
         withData({TRunStage::Data})},
        {"between tables",
         nullptr,
         [](const TTableProgress& p) { return p.sourceTable == "small" && p.finished; },
         {"small:999"},
         std::nullopt,
         {"big", "tail"},
         withData({TRunStage::Data})},
        {"at the indexes",
         [](TRunStage s) { return s == TRunStage::Indexes; },
         nullptr,
         {"small:999", "big:5000", "tail:10"},
         std::nullopt,
         {},
         afterData},
        {"at the keys",
         [](TRunStage s) { return s == TRunStage::Keys; },
         nullptr,
         {"small:999", "big:5000", "tail:10"},
         std::nullopt,
         {},
         {TRunStage::Keys}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Migration m;
        m.sqliteSource(kSource);
        addScripts(m);
        std::stop_source stop;
        // A run ended by the stop source returns an empty message: being stopped is recorded in
        // outcome.stopped, not reported as a failure.
        EXPECT_EQ(m.run(stopWhen(stop, c.atStage, c.atTable)), "");
        ASSERT_TRUE(m.outcome.stopped.has_value());
        ASSERT_TRUE(m.outcome.kept.has_value());
        const TKeptWork& kept = *m.outcome.kept;
        EXPECT_EQ(names(kept.complete), c.complete);
        // The cut is formatted like names() so that it can be compared with the "table:rows"
        // string in the case, or with nullopt when no table was cut.
        EXPECT_EQ(kept.cut ? std::optional(kept.cut->table + ":" + std::to_string(kept.cut->rows)) : std::nullopt,
                  c.cut);
        EXPECT_EQ(kept.notLoaded, c.notLoaded);
        EXPECT_EQ(kept.stagesNotRun, c.stagesNotRun);

        // The same Migration, with the same source and scripts, is run again with resume set. It
        // must finish with no errors and reach exactly the clean run's snapshot.
        TRunControl resume;
        resume.resume = true;
        EXPECT_EQ(m.run(resume), "") << m.errorText();
        EXPECT_TRUE(m.outcome.completed());
        EXPECT_TRUE(m.errors().empty()) << m.errorText();
        EXPECT_EQ(snapshot(m), expected);
        // The complete tables were kept, not loaded again.
        size_t kepts = 0;
        // Each table the stopped run had loaded completely must be marked kept on resume. For "at
        // the indexes" that is all three, and for "while creating tables" none.
        for (const auto& t : m.outcome.tables) {
            kepts += t.kept ? 1 : 0;
        }
        EXPECT_EQ(kepts, c.complete.size());
    }
}

TEST(Resume, WhatCannotBeResumedIsRefusedAndLeftAsItWas) {
    Migration m;
    m.sqliteSource(kSource);
    addScripts(m);
    TRunControl resume;
    resume.resume = true;
    // No target at all.
    EXPECT_NE(m.run(resume).find("does not exist"), std::string::npos);
    EXPECT_EQ(m.failureKind, "EResumeRefused");

    std::stop_source stop;
    // The stop fires on the first progress report for big that shows any rows written, which
    // leaves a target holding an unfinished run.
    m.run(stopWhen(stop, nullptr, [](const TTableProgress& p) { return p.sourceTable == "big" && p.rowsWritten > 0; }));
    ASSERT_TRUE(m.outcome.stopped.has_value());
    const Rows stopped = snapshot(m);

    {
        // The same migration again, into the target it left: refused, never loaded twice.
        m.info.UseExisting = true;
        // A plain run with UseExisting into the stopped target must be refused as EUnfinishedRun.
        // The message must point at resuming, not at the UseExisting option, and the target must
        // be left untouched.
        const std::string message = m.run();
        // UseExisting is cleared straight away so that the resume attempts in the blocks below run
        // with the settings the stopped run had.
        m.info.UseExisting = false;
        EXPECT_EQ(m.failureKind, "EUnfinishedRun");
        EXPECT_NE(message.find("holds part of this same migration"), std::string::npos) << message;
        EXPECT_NE(message.find("resume that run"), std::string::npos) << message;
        EXPECT_EQ(message.find("UseExisting"), std::string::npos) << message;
        EXPECT_FALSE(m.outcome.kept.has_value());
        EXPECT_EQ(snapshot(m), stopped);
    }
    {
        // Another script: one statement differs.
        m.info.Scripts().back().lines = {"ALTER TABLE TAIL ADD CONSTRAINT PK_TAIL2 PRIMARY KEY (ID)"};
        // Changing the last script, KEY: (tail), gives a different settings digest from the one
        // stored in the target, so resume is refused as another script.
        EXPECT_NE(m.run(resume).find("another script"), std::string::npos);
        EXPECT_EQ(m.failureKind, "EResumeRefused");
        // The original statement is put back so that the next block fails only for the reason it
        // sets up.
        m.info.Scripts().back().lines = {"ALTER TABLE TAIL ADD CONSTRAINT PK_TAIL PRIMARY KEY (ID)"};
        EXPECT_EQ(snapshot(m), stopped);
    }
    {
        // A complete table changed since: named, and nothing done.
        m.rows("DELETE FROM SMALL WHERE ID = 7 RETURNING ID");
        Rows changed = snapshot(m);
        const std::string message = m.run(resume);
        EXPECT_EQ(m.failureKind, "EResumeRefused");
        EXPECT_NE(message.find("The table small"), std::string::npos) << message;
        EXPECT_NE(message.find("998"), std::string::npos) << message;
        EXPECT_EQ(snapshot(m), changed);
    }
    {
        // Finished: a target that went through holds no records.
        Migration done;
        done.sqliteSource(kSource);
        addScripts(done);
        ASSERT_EQ(done.run(), "");
        // A completed run drops its TESSEL$RUN progress table, so a later resume finds no
        // unfinished run and is refused.
        EXPECT_EQ(done.rows("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TESSEL$RUN'"),
                  (Rows{{"0"}}));
        const Rows finished = snapshot(done);
        EXPECT_NE(done.run(resume).find("holds no unfinished run"), std::string::npos);
        EXPECT_EQ(done.failureKind, "EResumeRefused");
        EXPECT_EQ(snapshot(done), finished);
    }
}

TEST(Resume, TheSettingsDigestSurvivesSavingAndLoadingAndTellsScriptsApart) {
    Migration m;
    m.sqliteSource(kSource);
    addScripts(m);
    // The digest is compared after a round trip through a saved script file, with the password
    // cleared first.
    m.info.IBPassword.clear();
    const std::string file = m.folder.file("run.sql");
    m.info.SaveScriptFile(file);
    TConvertInfo loaded;
    loaded.LoadScriptFile(file);
    // Loading the file must reproduce the same digest. Below, a single added empty line and a
    // toggled dialect flag must each change it.
    EXPECT_EQ(SettingsDigest(loaded), SettingsDigest(m.info));
    loaded.Scripts()[0].lines.push_back("");
    EXPECT_NE(SettingsDigest(loaded), SettingsDigest(m.info));
    loaded.Scripts()[0].lines.pop_back();
    loaded.UseDialect3 = !loaded.UseDialect3;
    EXPECT_NE(SettingsDigest(loaded), SettingsDigest(m.info));
}

TEST(Resume, AJetMigrationStoppedInATableResumesToEveryRowOfTheSource) {
    const std::string mdb = std::string(TESSEL_FIXTURE_DIR) + "/northwind.mdb";
    // Without the Jet fixture file the test is skipped rather than failed.
    if (!std::filesystem::exists(mdb)) {
        GTEST_SKIP() << "the Jet fixture " << mdb << " is not on this machine";
    }
    // Both runs use scripts generated from the Jet source, so the clean run and the resumed run
    // start from identical settings.
    auto prepare = [&mdb](Migration& m) {
        m.info.SourceConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb;
        m.info.CharSet = "UTF8";
        m.info.MigrateAutoNumber = true;
        m.info.GenerateScripts();
    };
    // The catalog of the target: what the statement stages made.
    auto catalog = [](const Migration& m) {
        return m.rows(
            "SELECT TRIM(RDB$RELATION_NAME), COUNT(*) FROM RDB$RELATION_CONSTRAINTS GROUP BY 1 UNION ALL "
            "SELECT TRIM(RDB$INDEX_NAME), RDB$SEGMENT_COUNT FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
            "SELECT TRIM(RDB$GENERATOR_NAME), 0 FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
            "SELECT TRIM(RDB$TRIGGER_NAME), 0 FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2");
    };
    Migration clean;
    prepare(clean);
    ASSERT_EQ(clean.run(), "");

    Migration m;
    prepare(m);
    std::stop_source stop;
    // The stop fires on the first progress report for [Order Details] with rows written, and the
    // test expects the kept cut to be 999 rows.
    m.run(stopWhen(stop, nullptr,
                   [](const TTableProgress& p) { return p.sourceTable == "[Order Details]" && p.rowsWritten > 0; }));
    ASSERT_TRUE(m.outcome.stopped.has_value());
    ASSERT_TRUE(m.outcome.kept && m.outcome.kept->cut);
    EXPECT_EQ(m.outcome.kept->cut->table, "[Order Details]");
    EXPECT_EQ(m.outcome.kept->cut->rows, 999);

    TRunControl resume;
    resume.resume = true;
    EXPECT_EQ(m.run(resume), "");
    EXPECT_TRUE(m.outcome.completed());
    // Every value of every table as the source holds it, read apart through the source layer and the client.
    auto target = connectTestUser(m.info.IBFileName, 3, "UTF8");
    // The comparison reads every value back from both sides. Order Details must compare all 2155
    // source rows, so the cut rows were neither lost nor doubled.
    const MigrationComparison compared = compareMigration(m.info, *target);
    EXPECT_TRUE(compared.differences.empty()) << compared.differenceText();
    EXPECT_EQ(compared.rowsCompared.at("Order Details"), 2155u);
    // The constraints, indexes, generators and triggers of the resumed target must match those of
    // the clean run, with no stage object made twice.
    EXPECT_EQ(catalog(m), catalog(clean));
    // The report of the resumed part: only the statement the clean run reported too (Jet's Date() in a rule).
    EXPECT_EQ(m.outcome.errorCount, clean.outcome.errorCount) << m.errorText();
}

TEST(Resume, AFailedRunSaysWhatItKeptAndIsResumedAfterTheCauseIsGone) {
    Migration m;
    m.sqliteSource(kSource);
    addScripts(m);
    // Rows of "tail" from 5 on break a rule; with InterruptOnErrors the first of them ends the run.
    m.info.Scripts()[2].lines = {"CREATE TABLE TAIL (ID INTEGER NOT NULL CHECK (ID < 5))"};
    m.info.InterruptOnErrors = true;
    // The failed run still records what it kept: small and big complete, and tail not loaded
    // because the run ended on its first failing row.
    EXPECT_NE(m.run(), "");
    ASSERT_TRUE(m.outcome.kept.has_value());
    EXPECT_EQ(names(m.outcome.kept->complete), (std::vector<std::string>{"small:999", "big:5000"}));
    EXPECT_EQ(m.outcome.kept->notLoaded, (std::vector<std::string>{"tail"}));

    // Going on past failed rows is no change to what the run makes: the same run resumes, reporting them.
    m.info.InterruptOnErrors = false;
    TRunControl resume;
    resume.resume = true;
    EXPECT_EQ(m.run(resume), "");
    EXPECT_TRUE(m.outcome.completed());
    // Six failures, rows 5 to 10 of tail, are reported, and four rows stay. Small and big are
    // kept, and only tail is loaded again.
    EXPECT_EQ(m.outcome.errorCount, 6);
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM TAIL"), (Rows{{"4"}}));
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM BIG"), (Rows{{"5000"}}));
    EXPECT_TRUE(m.outcome.tables[0].kept && m.outcome.tables[1].kept && !m.outcome.tables[2].kept);
}

TEST(Resume, ARunEndedBetweenTheStatementsOfAStageRunsOnlyTheRestOfThem) {
    // The second index fails; with InterruptOnErrors the run ends there, after the first was made.
    auto prepare = [](Migration& m) {
        m.sqliteSource(kSource);
        addScripts(m);
        m.script("INDEX (big): IX_BAD", "CREATE INDEX IX_BAD ON BIG (NO_SUCH_COLUMN)");
        // m.script appends IX_BAD as the last script. Rotating moves it to position 7, after
        // IX_BIG at 6 and before IX_SMALL, so the run ends with one index of the stage made.
        std::rotate(m.info.Scripts().begin() + 7, m.info.Scripts().end() - 1, m.info.Scripts().end());
        ASSERT_EQ(m.info.Scripts()[7].tag, "INDEX (big): IX_BAD");
    };
    Migration clean;
    prepare(clean);
    EXPECT_EQ(clean.run(), "");
    // Even a run that goes through reports the IX_BAD failure once, which sets the error count the
    // resumed run must match.
    EXPECT_EQ(clean.outcome.errorCount, 1);

    Migration m;
    prepare(m);
    m.info.InterruptOnErrors = true;
    EXPECT_NE(m.run().find("NO_SUCH_COLUMN"), std::string::npos);
    ASSERT_TRUE(m.outcome.kept.has_value());
    EXPECT_EQ(m.outcome.kept->stagesNotRun.front(), TRunStage::Indexes);
    // After the interrupted run, IX_BIG exists and the Indexes stage is still listed as not run.
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_BIG'"), (Rows{{"1"}}));

    // Made once: a second CREATE INDEX IX_BIG would be reported as a failure.
    m.info.InterruptOnErrors = false;
    TRunControl resume;
    resume.resume = true;
    EXPECT_EQ(m.run(resume), "");
    EXPECT_TRUE(m.outcome.completed());
    // Exactly one error, again IX_BAD. A repeated CREATE INDEX IX_BIG would have added a second,
    // so resume starts after the statements already done.
    EXPECT_EQ(m.outcome.errorCount, 1) << m.errorText();
    EXPECT_NE(m.errorText().find("NO_SUCH_COLUMN"), std::string::npos);
    EXPECT_EQ(snapshot(m), snapshot(clean));
}

TEST(Resume, ACutTableWithAHostileNameIsEmptiedAndCountedThroughItsQuotedName) {
    Migration m;
    // Quoted mapping keeps the source names as they are, so the table name with a double quote and
    // a semicolon reaches the target unchanged.
    m.info.MapMethods = TMapMethods{mmUseQuoted};
    m.sqliteSource(
        "CREATE TABLE [we\"ird; DROP TABLE x] (id INTEGER);\n"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2500) "
        "INSERT INTO [we\"ird; DROP TABLE x] SELECT x FROM c;\n"
        "CREATE TABLE x (id INTEGER);\nINSERT INTO x VALUES (1);\n");
    m.script("TABLE: X", "CREATE TABLE \"x\" (\"id\" INTEGER)");
    // Inside the quoted identifier the embedded double quote is written twice, as SQL requires.
    m.script("TABLE: WEIRD", "CREATE TABLE \"we\"\"ird; DROP TABLE x\" (\"id\" INTEGER)");
    m.script("PUMP: (x)", "INSERT INTO \"x\" (\"id\") VALUES (:\"id\")");
    m.script("PUMP: (we\"ird; DROP TABLE x)", "INSERT INTO \"we\"\"ird; DROP TABLE x\" (\"id\") VALUES (:\"id\")");
    std::stop_source stop;
    // Only the 2500-row table can reach 999 rows before finishing, because x holds one row, so the
    // cut always falls in the hostile table.
    m.run(stopWhen(stop, nullptr, [](const TTableProgress& p) { return p.rowsWritten >= 999 && !p.finished; }));
    ASSERT_TRUE(m.outcome.kept && m.outcome.kept->cut) << m.errorText();
    EXPECT_EQ(m.outcome.kept->cut->rows, 999);

    TRunControl resume;
    resume.resume = true;
    EXPECT_EQ(m.run(resume), "");
    EXPECT_TRUE(m.errors().empty()) << m.errorText();
    // The table has no key, so reloading without first emptying the 999 cut rows would leave
    // duplicates. Equal COUNT and COUNT DISTINCT of 2500 shows they were removed.
    EXPECT_EQ(m.rows("SELECT COUNT(*), COUNT(DISTINCT \"id\") FROM \"we\"\"ird; DROP TABLE x\""),
              (Rows{{"2500", "2500"}}));
    // Table x still holds its one row, so the DROP TABLE text in the name was only ever used as
    // part of the quoted identifier.
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM \"x\""), (Rows{{"1"}}));
}
