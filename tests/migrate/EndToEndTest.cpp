// Whole migrations: a hand-written script file run unattended by both programs' entry points, and the real
// Jet file generated and migrated.

#include <gtest/gtest.h>

#include <sstream>

#include "MigrateTestUtil.h"
#include "core/TextFile.h"
#include "entry/CliRun.h"
#include "entry/FerroxCmdLineUnit.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// The source data: names with spaces, a NULL "Full Name" in row 2 for the default-value setting to
// fill, a NULL boolean, and a highest id of 7.
const char* kShop = R"(
CREATE TABLE "Customer List" (id INTEGER PRIMARY KEY, "Full Name" VARCHAR(40), vip BOOLEAN, joined TIMESTAMP);
INSERT INTO "Customer List" VALUES (1, 'Müller', 1, '1996-07-04 13:45:00'), (2, NULL, 0, NULL), (7, 'Ng', NULL, NULL);
)";

// The name map a generation over kShop leaves behind, in its saved form.
std::string nameMapText() {
    // Mapping both spaced names records them in the name map. The sections below refer to them by
    // their mapped forms, Customer_List and Full_Name.
    TConvertInfo info;
    info.MapTableName("Customer List", false);
    info.MapColumnName("Customer List", "Full Name", false);
    return info.NameMap().SaveToText();
}

// A script file as the wizard saves it: header, settings block, one section per script.
std::string scriptFile(const std::string& target, const std::string& source, int dialect, bool interrupt,
                       const std::string& extraSection = "") {
    // DefaultValues "*.Full Name=unknown" applies to that column in any table, which is why row 2
    // comes back as "unknown".
    std::vector<std::string> lines = {
        "/* Tessel Wizard Script */",
        "/* Generation moment: 2024-01-02 03:04:05 */",
        "/* WIZARD INFORMATION STARTS HERE",
        "CreateGUIDDomain=False",
        "CharSet=UTF8",
        "DefaultValues=\"*.Full Name=unknown\"",
        "DeleteExisting=True",
        "IBFileName=" + target,
        "IBPassword=masterkey",
        "IBUserName=SYSDBA",
        std::string("InterruptOnErrors=") + (interrupt ? "True" : "False"),
        "NameMap=" + nameMapText(),
        "MapMethods=[mmUnderscores]",
        "MigrateAutoNumber=True",
        "OutputFileName=",
        "OutputType=otIB",
        "RestrictToTables=",
        "Libraries=",
        "SkipMetadata=False",
        "SkipTriggers=False",
        "SourceConnectionString=\"" + sqliteConnection(source) + "\"",
        std::string("UseDialect3=") + (dialect == 3 ? "True" : "False"),
        "UseExisting=False",
        "WIZARD INFORMATION STOPS HERE */",
    };
    // Hand-written sections in the saved-script form. The generator is set to 8, one past the
    // highest id of 7, so the trigger's GEN_ID(…, 1) hands out 9 next.
    std::string sections = R"(
/* TABLE: Customer_List */
CREATE TABLE Customer_List (
  id INTEGER NOT NULL,
  Full_Name VARCHAR(40),
  vip CHAR(1),
  joined TIMESTAMP
)
;

/* PUMP: (Customer List) */
INSERT INTO Customer_List (
  id,
  Full_Name,
  vip,
  joined
) VALUES (
  :id,
  :Full_Name,
  :vip,
  :joined
)
;

/* INDEX (Customer_List): PK */
ALTER TABLE Customer_List ADD PRIMARY KEY (id)
;

/* GENERATOR: (Customer_List) */
CREATE GENERATOR G_Customer_ListidGen0
;

/* GEN_INIT: (G_Customer_ListidGen0) */
SET GENERATOR G_Customer_ListidGen0 TO 8
;

/* TRIGGER: (Customer_List) */
CREATE TRIGGER GetNextG_Customer_ListidGen0 FOR Customer_List
BEFORE INSERT
AS
BEGIN
  NEW.id = GEN_ID(G_Customer_ListidGen0, 1);
END
;
)" + extraSection;
    if (dialect == 1) {
        // Dialect 1 has no TIMESTAMP keyword; its DATE type holds both date and time.
        sections = replaceAll(sections, "joined TIMESTAMP", "joined DATE");
    }
    for (const auto& line : splitLines(sections)) {
        lines.push_back(line);
    }
    // The file uses CRLF endings, and it is written in binary mode so they reach the disk
    // unchanged.
    return join(lines, "\r\n") + "\r\n";
}

}  // namespace

// The parameter is the SQL dialect of the target database.
class UnattendedRun : public ::testing::TestWithParam<int> {};

TEST_P(UnattendedRun, TheProgramsArgumentMigratesTheSavedScript) {
    const int dialect = GetParam();
    TempFolder folder;
    const std::string source = folder.file("shop.db");
    makeSqlite(source, kShop);
    const std::string target = folder.file("out/shop.fdb");
    const std::string script = folder.file("shop.tessel.sql");
    std::ofstream(script, std::ios::binary) << scriptFile(target, source, dialect, false);

    auto log = ErrorLogPath();
    // The error log may already hold entries from earlier runs, so its content is compared before
    // and after instead of being checked for emptiness.
    auto logBefore = std::filesystem::exists(log) ? readTextFile(log) : std::string();
    std::ostringstream out;
    ASSERT_EQ(RunFromCommandLine({script, "ignored"}, out), std::optional<int>(kUnattendedOk));
    auto logAfter = std::filesystem::exists(log) ? readTextFile(log) : std::string();
    EXPECT_EQ(logAfter, logBefore) << "nothing is logged for a clean run";

    // Confirms the database was created in the dialect asked for.
    EXPECT_EQ(readRows(target, dialect, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), (Rows{{std::to_string(dialect)}}));
    // The boolean column vip was created as CHAR(1), so true and false arrive as "1" and "0".
    EXPECT_EQ(readRows(target, dialect, "SELECT id, Full_Name, vip, joined FROM Customer_List ORDER BY id"),
              (Rows{{"1", "Müller", "1", "1996-07-04 13:45:00"},
                    {"2", "unknown", "0", "<null>"},
                    {"7", "Ng", "<null>", "<null>"}}));
    EXPECT_EQ(readRows(target, dialect,
                       "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'CUSTOMER_LIST' AND "
                       "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
              (Rows{{"1"}}));
    // Inserts id 0 on purpose: the before-insert trigger overwrites it with the generator's next
    // value, which is checked on the next line.
    readRows(target, dialect,
             "EXECUTE BLOCK AS BEGIN INSERT INTO Customer_List (id, Full_Name) VALUES (0, 'New'); END");
    EXPECT_EQ(readRows(target, dialect, "SELECT id FROM Customer_List WHERE Full_Name = 'New'"), (Rows{{"9"}}));
    firebird::Database db;
    db.setName(target);
    db.params() = {"user_name=SYSDBA", "password=masterkey"};
    db.connect();
    // The database is dropped through the server, since removing the temporary folder does not
    // detach it.
    db.dropDatabase();
}

INSTANTIATE_TEST_SUITE_P(OneAndThree, UnattendedRun, ::testing::Values(1, 3));

TEST(CliRun, PrintsTheSummaryAndNamesTheErrorReport) {
    TempFolder folder;
    const std::string source = folder.file("shop.db");
    makeSqlite(source, kShop);
    const std::string target = folder.file("shop.fdb");
    const std::string script = folder.file("shop.tessel.sql");
    std::ofstream(script, std::ios::binary)
        << scriptFile(target, source, 3, false, "\n/* KEY: (Customer_List) */\nALTER TABLE NOWHERE ADD X INTEGER\n;\n");

    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(cli::runCommand({script}, in, out, err), 1);
    // The error report is named after the script, with "_errors.txt" in place of its ".sql"
    // ending.
    const std::string report = folder.file("shop.tessel_errors.txt");
    EXPECT_NE(out.str().find("[Customer List]"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("1 error reported in " + report), std::string::npos) << out.str();
    EXPECT_NE(readTextFile(report).find("Executing query KEY: (Customer_List)"), std::string::npos);
    EXPECT_NE(err.str().find("Moving data...\nCreating indexes..."), std::string::npos) << err.str();

    // A clean run: exit status 0, and the password can come from standard input.
    std::ofstream(script, std::ios::binary)
        << replaceAll(scriptFile(target, source, 3, false), "IBPassword=masterkey", "IBPassword=");
    std::istringstream password("masterkey\n");
    std::ostringstream out2, err2;
    EXPECT_EQ(cli::runCommand({script, "--errors", folder.file("e.txt"), "--password-stdin"}, password, out2, err2), 0)
        << err2.str();
    EXPECT_NE(out2.str().find("No errors."), std::string::npos) << out2.str();

    // A failure that ends the run is reported too.
    std::ostringstream out3, err3;
    EXPECT_EQ(cli::runCommand({folder.file("missing.sql")}, in, out3, err3), 1);
    EXPECT_NE(err3.str().find("missing.sql"), std::string::npos) << err3.str();
    // With no arguments at all, the exit status is 2, not the 1 used for failed runs.
    EXPECT_EQ(cli::runCommand({}, in, out3, err3), 2);
}

TEST(Northwind, GeneratedAndMigratedWithEveryRow) {
    const std::string mdb = std::string(TESSEL_FIXTURE_DIR) + "/northwind.mdb";
    if (!std::filesystem::exists(mdb)) {
        // The fixture is optional; without it the test is skipped instead of failed.
        GTEST_SKIP() << "the Jet fixture " << mdb << " is not on this machine";
    }
    Migration m;
    m.info.SourceConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb;
    m.info.CharSet = "UTF8";
    m.info.MigrateAutoNumber = true;
    m.info.GenerateScripts();
    // run returns an empty text when the migration completes.
    ASSERT_EQ(m.run(), "");

    // Every row of every table arrives; the one expected failure is Jet's Date() in a validation rule.
    std::map<std::string, int64_t> written;
    for (const auto& r : m.outcome.tables) {
        EXPECT_EQ(r.rowsWritten, r.rowsRead) << r.table;
        EXPECT_EQ(r.rowsFailed, 0) << r.table;
        written[r.table] = r.rowsWritten;
    }
    // These counts are the fixture's known row counts.
    EXPECT_EQ(written["[Order Details]"], 2155);
    EXPECT_EQ(written["Orders"], 830);
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM Order_Details"), (Rows{{"2155"}}));
    EXPECT_EQ(m.rows("SELECT OrderDate, Freight FROM Orders WHERE OrderID = 10248"),
              (Rows{{"1994-08-04 00:00:00", "32.3800"}}));
    EXPECT_EQ(
        m.rows("SELECT CHAR_LENGTH(Notes) > 100, OCTET_LENGTH(Photo) > 10000 FROM Employees WHERE EmployeeID = 1"),
        (Rows{{"True", "True"}}));
    for (const auto& line : m.errors()) {
        // Only lines for failed queries are checked, and each must involve Date(). Other error
        // lines are not inspected.
        if (line.rfind("Executing query", 0) == 0) {
            EXPECT_NE(line.find("Date()"), std::string::npos) << line;
        }
    }
}
