// Tables loaded side by side end with the target, the error report, the reject files and the outcome of a run
// that loads them one after another; a stop in the middle resumes to the same end; the SQL file stays in order.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stop_token>

#include "MigrateTestUtil.h"
#include "convert/ScriptFile.h"
#include "core/Format.h"
#include "support/MigrationComparer.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// "child" (its foreign key's parent is loaded last), "big" 3000 rows, "mid" 1500 rows, "parent" 5 rows. A NULL
// name fails its row in "big" (two rows) and in "mid" (one row): the target's NAME is NOT NULL there.
constexpr const char* kSource =
    "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER);\n"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40) "
    "INSERT INTO child SELECT x, 1 + x % 5 FROM c;\n"
    "CREATE TABLE big (id INTEGER PRIMARY KEY, name VARCHAR(20));\n"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
    "INSERT INTO big SELECT x, CASE WHEN x IN (700, 2500) THEN NULL ELSE 'b' || x END FROM c;\n"
    "CREATE TABLE mid (id INTEGER PRIMARY KEY, name VARCHAR(20));\n"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500) "
    "INSERT INTO mid SELECT x, CASE WHEN x = 1200 THEN NULL ELSE 'm' || x END FROM c;\n"
    "CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(20));\n"
    "INSERT INTO parent VALUES (1, 'p1'), (2, 'p2'), (3, 'p3'), (4, 'p4'), (5, 'p5');\n";

void addScripts(Migration& m) {
    m.script("TABLE: CHILD", "CREATE TABLE CHILD (ID INTEGER NOT NULL, PARENT_ID INTEGER)");
    m.script("TABLE: BIG", "CREATE TABLE BIG (ID INTEGER NOT NULL, NAME VARCHAR(20) NOT NULL)");
    m.script("TABLE: MID", "CREATE TABLE MID (ID INTEGER NOT NULL, NAME VARCHAR(20) NOT NULL)");
    m.script("TABLE: PARENT", "CREATE TABLE PARENT (ID INTEGER NOT NULL, NAME VARCHAR(20))");
    m.script("PUMP: (child)", "INSERT INTO CHILD (ID, PARENT_ID) VALUES (:ID, :PARENT_ID)");
    m.script("PUMP: (big)", "INSERT INTO BIG (ID, NAME) VALUES (:ID, :NAME)");
    m.script("PUMP: (mid)", "INSERT INTO MID (ID, NAME) VALUES (:ID, :NAME)");
    m.script("PUMP: (parent)", "INSERT INTO PARENT (ID, NAME) VALUES (:ID, :NAME)");
    m.script("INDEX (big): IX_BIG", "CREATE INDEX IX_BIG ON BIG (NAME)");
    m.script("KEY: (parent)", "ALTER TABLE PARENT ADD CONSTRAINT PK_PARENT PRIMARY KEY (ID)");
    m.script("KEY: (big)", "ALTER TABLE BIG ADD CONSTRAINT PK_BIG PRIMARY KEY (ID)");
    m.script("KEY: (child)",
             "ALTER TABLE CHILD ADD CONSTRAINT FK_CHILD FOREIGN KEY (PARENT_ID) REFERENCES PARENT (ID)");
}

// Every row of every table, and the constraints and indexes made.
Rows snapshot(const Migration& m) {
    Rows all;
    for (const char* sql : {
             "SELECT 'CHILD', ID, PARENT_ID FROM CHILD ORDER BY ID",
             "SELECT 'BIG', ID, NAME FROM BIG ORDER BY ID",
             "SELECT 'MID', ID, NAME FROM MID ORDER BY ID",
             "SELECT 'PARENT', ID, NAME FROM PARENT ORDER BY ID",
             "SELECT 'INDEX', TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME) FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 "
             "ORDER BY 2",
             "SELECT 'CONSTRAINT', TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONSTRAINT_TYPE) FROM RDB$RELATION_CONSTRAINTS "
             "WHERE RDB$CONSTRAINT_NAME NOT STARTING WITH 'INTEG_' ORDER BY 2",
             "SELECT 'RELATION', TRIM(RDB$RELATION_NAME), '' FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 2",
         }) {
        Rows part = m.rows(sql);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of a folder by name, with their contents.
std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        files[entry.path().filename().string()] = fileText(entry.path());
    }
    return files;
}

// A text of a run with its temporary folder and the moment a script file was written taken out.
std::string runText(std::string text, const Migration& m) {
    text = replaceAll(text, m.folder.path().string(), "<folder>");
    const size_t moment = text.find("/* Generation moment: ");
    if (moment != std::string::npos) {
        text.erase(moment, text.find("*/", moment) - moment);
    }
    return text;
}

// What a run reports, as text that two runs must share.
struct RunRecord {
    Rows target;
    std::vector<std::string> tables;  // "table read/written/failed"
    std::vector<std::string> report;
    std::string reportFile;
    std::map<std::string, std::string> rejects;
};

RunRecord runWith(int jobs, bool countRows) {
    Migration m;
    m.sqliteSource(kSource);
    addScripts(m);
    m.info.ParallelTables = jobs;
    TRunControl control;
    control.countRows = countRows;
    control.errorReportFile = m.folder.file("errors.txt");
    control.rejectsFolder = m.folder.file("rejects");
    std::mutex mutex;
    std::set<std::string> running;
    size_t mostAtOnce = 0;
    control.progress.onTable = [&](const TTableProgress& p) {
        const std::lock_guard lock(mutex);  // the run calls one at a time: this only guards the test's own view
        if (p.finished) {
            running.erase(p.sourceTable);
        } else {
            running.insert(p.sourceTable);
            mostAtOnce = std::max(mostAtOnce, running.size());
        }
    };
    EXPECT_EQ(m.run(control), "") << "jobs " << jobs;
    EXPECT_TRUE(m.outcome.completed());
    EXPECT_LE(mostAtOnce, static_cast<size_t>(jobs));
    RunRecord r;
    r.target = snapshot(m);
    for (const TTableResult& t : m.outcome.tables) {
        r.tables.push_back(Format("%s %d/%d/%d", t.table, t.rowsRead, t.rowsWritten, t.rowsFailed));
    }
    for (const std::string& line : m.errors()) {
        r.report.push_back(runText(line, m));
    }
    r.reportFile = runText(fileText(control.errorReportFile), m);
    for (auto& [name, text] : folderFiles(control.rejectsFolder)) {
        r.rejects[name] = runText(text, m);
    }
    // Every table's rows, read back from the source as well: nothing but the failing rows is missing.
    auto target = std::make_unique<firebird::Database>();
    target->setName(m.info.IBFileName);
    target->params() = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
    target->connect();
    const MigrationComparison compared = compareMigration(m.info, *target);
    target->disconnect();
    const std::string differences = compared.differenceText();
    EXPECT_NE(differences.find("big"), std::string::npos) << differences;
    EXPECT_EQ(differences.find("child"), std::string::npos) << differences;
    EXPECT_EQ(differences.find("parent"), std::string::npos) << differences;
    return r;
}

}  // namespace

TEST(ParallelRun, TablesSideBySideEndAsOneAfterAnother) {
    const RunRecord sequential = runWith(1, false);
    ASSERT_EQ(sequential.tables,
              (std::vector<std::string>{"child 40/40/0", "big 3000/2998/2", "mid 1500/1499/1", "parent 5/5/0"}));
    ASSERT_EQ(sequential.report.size(), 3u * 3u);  // three entries of three lines
    EXPECT_NE(sequential.report[1].find("700"), std::string::npos);
    EXPECT_NE(sequential.report[4].find("2500"), std::string::npos);
    EXPECT_NE(sequential.report[7].find("1200"), std::string::npos);
    for (const auto& [jobs, counted] : {std::pair{2, false}, std::pair{3, true}}) {
        SCOPED_TRACE(Format("jobs %d, rows counted: %s", jobs, counted ? "yes" : "no"));
        const RunRecord parallel = runWith(jobs, counted);
        EXPECT_EQ(parallel.target, sequential.target);
        EXPECT_EQ(parallel.tables, sequential.tables);
        EXPECT_EQ(parallel.report, sequential.report);
        EXPECT_EQ(parallel.reportFile, sequential.reportFile);
        EXPECT_EQ(parallel.rejects, sequential.rejects);
    }
}

TEST(ParallelRun, AStopInTheMiddleResumesToTheTargetOfARunThatWentThrough) {
    Migration clean;
    clean.sqliteSource(kSource);
    addScripts(clean);
    ASSERT_EQ(clean.run(), "");
    const Rows expected = snapshot(clean);

    Migration m;
    m.sqliteSource(kSource);
    addScripts(m);
    m.info.ParallelTables = 2;
    std::stop_source stop;
    m.run(stopWhen(stop, nullptr,
                   [](const TTableProgress& p) { return p.sourceTable == "big" && p.rowsWritten >= 999; }));
    ASSERT_TRUE(m.outcome.stopped.has_value()) << m.errorText();
    ASSERT_TRUE(m.outcome.kept.has_value());
    // The records agree with the rows: every table recorded as complete holds all its rows.
    for (const TKeptTable& table : m.outcome.kept->complete) {
        const std::string upper = toUpperAscii(table.table);
        EXPECT_EQ(m.rows("SELECT COUNT(*) FROM " + upper), (Rows{{std::to_string(table.rows)}})) << table.table;
    }
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_CHILD'"),
              Rows{{"0"}});
    // The stop names a table it cut, with the rows the target holds of it.
    const TStopPoint& stopped = *m.outcome.stopped;
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM " + toUpperAscii(stopped.table)),
              (Rows{{std::to_string(stopped.rowsCommitted)}}));
    for (const TKeptTable& table : m.outcome.kept->complete) {
        EXPECT_NE(table.table, stopped.table);
    }

    TRunControl resume;
    resume.resume = true;
    EXPECT_EQ(m.run(resume), "");
    EXPECT_TRUE(m.outcome.completed());
    EXPECT_EQ(snapshot(m), expected);
}

TEST(ParallelRun, TheSqlFileIsWrittenInScriptOrderWhateverTheSetting) {
    std::string files[2];
    for (const int jobs : {1, 3}) {
        Migration m;
        m.sqliteSource(kSource);
        addScripts(m);
        m.info.ParallelTables = jobs;
        m.writeSqlFile("out.sql");
        ASSERT_EQ(m.run(), "");
        files[jobs == 1 ? 0 : 1] = fileText(m.info.OutputFileName);
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_LT(files[0].find("INSERT INTO CHILD"), files[0].find("INSERT INTO PARENT"));
}

TEST(ParallelRun, TheNumberOfTablesAtOnceIsAWholeNumberInItsRange) {
    for (const char* good : {"1", "4", " 7 ", "64"}) {
        EXPECT_EQ(ParseParallelTables(good, "--jobs"), std::stoi(good)) << good;
    }
    for (const char* bad : {"0", "-2", "65", "99999999999999999999", "two", "", "3x", "1.5", "\x1b[2J"}) {
        try {
            ParseParallelTables(bad, "--jobs");
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const Exception& e) {
            EXPECT_NE(e.message().find("--jobs"), std::string::npos) << e.message();
            EXPECT_NE(e.message().find("from 1 to 64"), std::string::npos) << e.message();
            EXPECT_EQ(e.message().find('\x1b'), std::string::npos) << "a control character reached the message";
        }
    }
    // The script file's key: absent reads as 1 and is not written for 1; another value goes and comes back.
    TempFolder folder;
    TConvertInfo info;
    info.IBFileName = "t.fdb";
    info.SaveScriptFile(folder.file("one.sql"));
    EXPECT_EQ(fileText(folder.file("one.sql")).find("ParallelTables"), std::string::npos);
    info.ParallelTables = 3;
    info.SaveScriptFile(folder.file("three.sql"));
    TConvertInfo loaded;
    loaded.LoadScriptFile(folder.file("three.sql"));
    EXPECT_EQ(loaded.ParallelTables, 3);
    TConvertInfo old;
    old.LoadScriptFile(folder.file("one.sql"));
    EXPECT_EQ(old.ParallelTables, 1);
    EXPECT_THROW(ApplySettingLine(loaded, "ParallelTables=0"), Exception);
}

TEST(ParallelRun, AFailureInOneTableEndsTheOthersAndTheRun) {
    // A failing row with InterruptOnErrors: the table it is in fails the run, and the tables beside it stop.
    Migration m;
    m.sqliteSource(kSource);
    addScripts(m);
    m.info.ParallelTables = 3;
    m.info.InterruptOnErrors = true;
    const std::string failure = m.run();
    EXPECT_NE(failure.find("validation error for column"), std::string::npos) << failure;
    EXPECT_FALSE(m.outcome.stopped.has_value());
    ASSERT_TRUE(m.outcome.kept.has_value());
    EXPECT_NE(m.outcome.kept->stagesNotRun, std::vector<TRunStage>{});

    // A source that cannot take a further connection fails the run before any table is read.
    Migration refused;
    refused.sqliteSource(kSource);
    addScripts(refused);
    refused.info.ParallelTables = 2;
    int opened = 0;
    refused.manager.ConnectionOpener = [&opened](const std::string& text) -> std::unique_ptr<source::Connection> {
        if (++opened > 1) {
            throw source::SourceError("the source takes one connection only");
        }
        return source::openConnection(text);
    };
    EXPECT_EQ(refused.run(), "the source takes one connection only");
    EXPECT_EQ(refused.rows("SELECT COUNT(*) FROM BIG"), Rows{{"0"}});
}
