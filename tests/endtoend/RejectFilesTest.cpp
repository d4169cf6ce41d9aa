// Rows that fail a run land in the reject folder beside the script file; fixed there, they load into the same
// target with the folder's own script, and the target then holds the source's rows.

#include <gtest/gtest.h>

#include <charconv>

#include "EndToEndUtil.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// No key in the source: the target's table gets one (as a user's own table script may have it), so that a row
// fails there by its key.
const char* kPeople = R"(
CREATE TABLE people (id INTEGER NOT NULL, name VARCHAR(5), score REAL, code BIGINT, note TEXT);
INSERT INTO people VALUES (1, 'Ann', 0.1, 9223372036854775807, 'a,"b"' || char(13, 10) || 'c');
INSERT INTO people VALUES (2, 'Bobby-too-long', 1e-300, -9223372036854775808, '');
INSERT INTO people VALUES (1, 'Dup', -0.0, 5, NULL);
INSERT INTO people VALUES (3, 'Cy', 4.9406564584124654e-324, NULL, 'line' || char(10) || 'break');
INSERT INTO people VALUES (4, NULL, NULL, 0, '"');
)";

std::string expectedText(const RawValue& v) {
    switch (v.storage) {
        case SQLITE_INTEGER:
            return std::to_string(v.integer);
        case SQLITE_FLOAT: {
            char buffer[32];
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.real);
            return std::string(buffer, end);
        }
        case SQLITE_NULL:
            return "<null>";
        default:
            return v.bytes;
    }
}

TEST(RejectFiles, FailedRowsAreFixedInTheirFileAndLoadedIntoTheSameTarget) {
    TempFolder folder;
    const std::string sourceFile = (folder / "people.db").string();
    const std::string targetFile = (folder / "people.fdb").string();
    const std::string script = (folder / "people.tessel.sql").string();
    makeSqlite(sourceFile, kPeople);
    ProgramResult init = runCli({"init", "--sqlite", sourceFile, "--target", targetFile, "--quiet", script}, folder);
    ASSERT_EQ(init.status, 0) << init.err;
    {
        TConvertInfo info;
        info.LoadScriptFile(script);
        auto& tables = info.Scripts();
        auto table =
            std::find_if(tables.begin(), tables.end(), [](const TScript& s) { return s.tag == "TABLE: people"; });
        ASSERT_NE(table, tables.end());
        auto id = std::find(table->lines.begin(), table->lines.end(), "  id BIGINT NOT NULL,");
        ASSERT_NE(id, table->lines.end()) << join(table->lines, "\n");
        *id = "  id BIGINT NOT NULL PRIMARY KEY,";
        info.SaveScriptFile(script);
    }

    ProgramResult run = runCli({"run", script, "--progress", "lines"}, folder);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string rejects = (folder / "people.tessel_rejects").string();
    const std::string file = rejects + "/people.csv";
    EXPECT_NE(run.out.find("The rows that failed are kept in " + rejects), std::string::npos) << run.out;
    // The report names the file and the line of each row: the header is line 1, the long name's record line 2.
    const std::string report = readTextFile(folder / "people.tessel_errors.txt");
    EXPECT_NE(report.find("The row is kept in " + file + ", line 2"), std::string::npos) << report;
    EXPECT_NE(report.find("The row is kept in " + file + ", line 3"), std::string::npos) << report;

    // The fixes: the target's column made wider, and the duplicate's key changed in the file.
    executeStatement(*connectTestUser(targetFile, 3), "ALTER TABLE people ALTER name TYPE VARCHAR(20)");
    std::vector<std::string> lines = readLines(file);
    ASSERT_EQ(lines.size(), 4u) << readTextFile(file);  // the key's reason takes two lines
    ASSERT_EQ(lines[2].rfind("\"1\",\"Dup\",", 0), 0u) << lines[2];
    lines[2].replace(0, 3, "\"5\"");
    writeLines(file, lines);

    ProgramResult load = runCli({"run", rejects + "/load.tessel.sql", "--progress", "lines"}, folder);
    ASSERT_EQ(load.status, 0) << load.out << load.err << readTextFile(rejects + "/load.tessel_errors.txt");
    EXPECT_FALSE(std::filesystem::exists(rejects + "/load.tessel_rejects"));  // nothing failed this time

    RawRows source = sqliteRawRows(sourceFile, "SELECT id, name, score, code, note FROM people");
    source[2][0].integer = 5;
    Rows expected;
    for (const auto& row : source) {
        std::vector<std::string> texts;
        for (const auto& value : row) {
            texts.push_back(expectedText(value));
        }
        expected.push_back(std::move(texts));
    }
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return std::stoll(a[0]) < std::stoll(b[0]); });
    TargetReader target(targetFile, 3);
    EXPECT_EQ(target.rows("SELECT id, name, score, code, note FROM people ORDER BY id"), expected);
}

}  // namespace

namespace {

// The SQL file refuses an infinity; its reject file holds "inf", which the reader refuses too until it is fixed,
// and the folder's script writes the fixed row as one more SQL file.
TEST(RejectFiles, TheSqlFileOutputKeepsItsFailedRowsAndLoadsThemIntoAnotherSqlFile) {
    TempFolder folder;
    const std::string sourceFile = (folder / "m.db").string();
    const std::string script = (folder / "m.tessel.sql").string();
    makeSqlite(sourceFile,
               "CREATE TABLE m (id INTEGER, v REAL);\n"
               "INSERT INTO m VALUES (1, 0.5), (2, 9e999), (3, 0.25);\n");
    ProgramResult init = runCli(
        {"init", "--sqlite", sourceFile, "--output-sql", (folder / "m.out.sql").string(), "--quiet", script}, folder);
    ASSERT_EQ(init.status, 0) << init.err;
    ProgramResult run = runCli({"run", script, "--progress", "lines"}, folder);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string rejects = (folder / "m.tessel_rejects").string();
    const std::string report = readTextFile(folder / "m.tessel_errors.txt");
    EXPECT_NE(report.find("The row is kept in " + rejects + "/m.csv, line 2"), std::string::npos) << report;
    const std::string sql = readTextFile(folder / "m.out.sql");
    EXPECT_EQ(sql.find("2,"), std::string::npos) << sql;

    std::vector<std::string> lines = readLines(rejects + "/m.csv");
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[1].rfind("\"2\",inf,", 0), 0u) << lines[1];
    lines[1].replace(4, 3, "1.5");
    writeLines(rejects + "/m.csv", lines);
    ProgramResult load = runCli({"run", rejects + "/load.tessel.sql", "--progress", "lines"}, folder);
    ASSERT_EQ(load.status, 0) << load.out << load.err;
    const std::string fixed = readTextFile(rejects + "_fixed.sql");
    EXPECT_NE(fixed.find("  1.5e+00\r\n"), std::string::npos) << fixed;
    EXPECT_EQ(fixed.find("INSERT", fixed.find("INSERT") + 1), std::string::npos) << fixed;  // only the fixed row
}

}  // namespace
