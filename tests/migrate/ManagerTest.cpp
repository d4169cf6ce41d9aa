// The migration manager end to end: hand-written scripts executed into real embedded Firebird databases,
// with rows read from real SQLite files through the SQLite3 ODBC driver.

#include <gtest/gtest.h>

#include "MigrateTestUtil.h"
#include "core/TextFile.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// The source for the full-run tests. Customer ids 1, 2 and 41 make 41 the highest migrated key,
// which the generator script's start value of 42 follows. The rows also carry non-ASCII text, a
// doubled quote that is stored as one, and NULLs in a VARCHAR column and in a TEXT column; the
// TEXT column becomes a text blob in the target.
const char* kShop = R"(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), city VARCHAR(30));
INSERT INTO customers VALUES (1, 'Müller', 'Zürich'), (2, 'O''Brien', NULL), (41, 'Last', 'Bonn');
CREATE TABLE orders (order_no INTEGER, customer_id INTEGER, note TEXT);
INSERT INTO orders VALUES (10, 1, 'first'), (11, 2, NULL);
)";

// The stage messages a run reports after its two opening messages, in this order. The run tests
// expect this whole list even for stages that have no scripts.
const std::vector<std::string> kStageTexts = {
    "Declaring UDFs...",          "Creating tables...",   "Moving data...",
    "Creating indexes...",        "Creating checks...",   "Creating generators...",
    "Initializing generators...", "Creating triggers...", "Creating keys..."};

// The scripts generation makes for kShop, written out by hand.
void addShopScripts(Migration& m) {
    // Each tag's prefix (TABLE, PUMP, INDEX, CHECK, GENERATOR, GEN_INIT, TRIGGER, KEY) matches a
    // stage in kStageTexts in the same order. The part after the prefix names the table or object
    // the script is for.
    m.script("TABLE: CUSTOMERS",
             "CREATE TABLE CUSTOMERS (\n  ID INTEGER NOT NULL,\n  NAME VARCHAR(40),\n  CITY VARCHAR(30)\n)");
    m.script(
        "TABLE: ORDERS",
        "CREATE TABLE ORDERS (\n  ORDER_NO INTEGER NOT NULL,\n  CUSTOMER_ID INTEGER,\n  NOTE BLOB SUB_TYPE TEXT\n)");
    // A PUMP tag names the source table in parentheses, in its SQLite spelling. Each :NAME
    // parameter takes the source column of that name: here :ID takes customers.id, so the case
    // need not match.
    m.script("PUMP: (customers)",
             "INSERT INTO CUSTOMERS (\n  ID,\n  NAME,\n  CITY\n) VALUES (\n  :ID,\n  :NAME,\n  :CITY\n)");
    m.script("PUMP: (orders)",
             "INSERT INTO ORDERS (\n  ORDER_NO,\n  CUSTOMER_ID,\n  NOTE\n) VALUES (\n  :ORDER_NO,\n  :CUSTOMER_ID,\n  "
             ":NOTE\n)");
    m.script("INDEX (CUSTOMERS): PK", "ALTER TABLE CUSTOMERS ADD PRIMARY KEY (ID)");
    m.script("INDEX (ORDERS): PK", "ALTER TABLE ORDERS ADD PRIMARY KEY (ORDER_NO)");
    m.script("INDEX (CUSTOMERS): ix_city", "CREATE INDEX IX_CITY ON CUSTOMERS (CITY)");
    m.script("CHECK: ORDERS (order_no)", "ALTER TABLE ORDERS ADD CHECK (ORDER_NO > 0)");
    m.script("GENERATOR: (CUSTOMERS)", "CREATE GENERATOR G_CUSTOMERSIDGen0");
    // 42 is the highest migrated id (41) plus one. GEN_ID(..., 1) then hands out 43 to the first
    // new row.
    m.script("GEN_INIT: (G_CUSTOMERSIDGen0)", "SET GENERATOR G_CUSTOMERSIDGen0 TO 42");
    // The trigger sets NEW.ID on every insert, so any ID the insert supplies is replaced by the
    // generator's next value.
    m.script("TRIGGER: (CUSTOMERS)",
             "CREATE TRIGGER GetNextG_CUSTOMERSIDGen0 FOR CUSTOMERS\nBEFORE INSERT\nAS\nBEGIN\n  NEW.ID = "
             "GEN_ID(G_CUSTOMERSIDGen0, 1);\nEND");
    // The foreign key is added in the last stage, after both tables hold their rows.
    m.script("KEY: (ORDERS)", "ALTER TABLE ORDERS ADD FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMERS (ID)");
}

}  // namespace

// The parameter is the SQL dialect the target database is created in.
class Dialects : public ::testing::TestWithParam<int> {};

TEST_P(Dialects, RunsEveryStageInOrderAndLeavesAWorkingDatabase) {
    const int dialect = GetParam();
    Migration m(dialect);
    m.sqliteSource(kShop);
    addShopScripts(m);

    // run() returns "" when the migration ran through. On a failure it returns the message, and
    // the stream prints the kind to help diagnose it.
    ASSERT_EQ(m.run(), "") << m.failureKind;
    EXPECT_EQ(m.errorText(), "");

    std::vector<std::string> expected = {"Creating InterBase database...", "Connecting to databases..."};
    expected.insert(expected.end(), kStageTexts.begin(), kStageTexts.end());
    EXPECT_EQ(m.feedback, expected);

    // The engine's monitoring table shows the dialect the database was actually created with.
    EXPECT_EQ(m.rows("SELECT MON$SQL_DIALECT FROM MON$DATABASE"), (Rows{{std::to_string(dialect)}}));
    // rows() reads NULL back as "<null>", so the missing city of O'Brien shows as that text.
    EXPECT_EQ(m.rows("SELECT ID, NAME, CITY FROM CUSTOMERS ORDER BY ID"),
              (Rows{{"1", "Müller", "Zürich"}, {"2", "O'Brien", "<null>"}, {"41", "Last", "Bonn"}}));
    EXPECT_EQ(m.rows("SELECT ORDER_NO, CUSTOMER_ID, NOTE FROM ORDERS ORDER BY 1"),
              (Rows{{"10", "1", "first"}, {"11", "2", "<null>"}}));
    EXPECT_EQ(m.rows("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_CITY'"),
              (Rows{{"IX_CITY"}}));
    // 4 constraints: the two primary keys, the one foreign key and the one check.
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', "
                     "'FOREIGN KEY', 'CHECK')"),
              (Rows{{"4"}}));
    // The trigger feeds new rows from the generator, which goes on after the migrated numbers.
    EXPECT_EQ(m.rows("SELECT GEN_ID(G_CUSTOMERSIDGen0, 0) FROM RDB$DATABASE"), (Rows{{"42"}}));
    // The insert asks for ID 1, which is already taken. The trigger replaces it with 43, so there
    // is no key conflict, and MAX(ID) moves from 41 to 43.
    m.rows("EXECUTE BLOCK AS BEGIN INSERT INTO CUSTOMERS (ID, NAME) VALUES (1, 'New'); END");
    EXPECT_EQ(m.rows("SELECT MAX(ID) FROM CUSTOMERS"), (Rows{{"43"}}));
}

INSTANTIATE_TEST_SUITE_P(OneAndThree, Dialects, ::testing::Values(1, 3));

// With no scripts at all, the run still creates the target and walks through every stage message.
TEST(Manager, EmptyScriptListStillCreatesTheDatabaseAndReportsEveryStage) {
    Migration m;
    m.sqliteSource("CREATE TABLE t (a INTEGER);");
    ASSERT_EQ(m.run(), "");
    std::vector<std::string> expected = {"Creating InterBase database...", "Connecting to databases..."};
    expected.insert(expected.end(), kStageTexts.begin(), kStageTexts.end());
    EXPECT_EQ(m.feedback, expected);
    EXPECT_TRUE(m.errors().empty());
    EXPECT_TRUE(std::filesystem::exists(m.info.IBFileName));
}

// The six error lines are two report entries of three lines each: a "------" separator, the entry
// text, then " ". One entry is for BAD and one is for the second UX index. The blank script, the
// lone semicolon and the TABLEX tag add no entry.
TEST(Manager, FailedStatementsAreReportedAndTheRunGoesOn) {
    Migration m;
    m.sqliteSource("CREATE TABLE t (a INTEGER);");
    m.script("TABLE: BAD", "CREATE TABLE BAD (\n  A NOSUCHTYPE\n)");
    m.script("TABLE: BLANK", "  \n ");
    m.script("TABLE: SEMI", ";");
    m.script("TABLEX: GOOD", "CREATE TABLE GOOD (A INTEGER)");
    m.script("INDEX (GOOD): dup", "CREATE UNIQUE INDEX UX ON GOOD (A)");
    m.script("INDEX (GOOD): again", "CREATE UNIQUE INDEX UX ON GOOD (A)");
    ASSERT_EQ(m.run(), "");

    const auto& errors = m.errors();
    ASSERT_EQ(errors.size(), 6u) << m.errorText();
    EXPECT_EQ(errors[0], "------");
    // rfind(..., 0) == 0 tests a prefix. The report turns the script's \n into \r\n, then puts two
    // blank lines before "Produced error".
    EXPECT_EQ(errors[1].rfind("Executing query TABLE: BAD with text \r\nCREATE TABLE BAD (\r\n  A NOSUCHTYPE\r\n)\r\n"
                              "\r\n\r\nProduced error ",
                              0),
              0u)
        << errors[1];
    EXPECT_NE(errors[1].find("NOSUCHTYPE"), std::string::npos);
    EXPECT_EQ(errors[2], " ");
    // The duplicate index fails at commit, as the engine applies DDL there: still the statement's failure.
    EXPECT_NE(errors[4].find("INDEX (GOOD): again"), std::string::npos) << errors[4];
    // Only the first of the two UX statements left an index behind.
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX'"), (Rows{{"1"}}));
}

// With InterruptOnErrors set, the first failing statement ends the run. Its report text becomes
// the failure message rather than an entry in errors(). Feedback stops at the tables stage, and
// the GOOD script after BAD never runs.
TEST(Manager, InterruptOnErrorsEndsTheRunWithTheReportText) {
    Migration m;
    m.sqliteSource("CREATE TABLE t (a INTEGER);");
    m.info.InterruptOnErrors = true;
    m.script("TABLE: BAD", "CREATE TABLE BAD (A NOSUCHTYPE)");
    m.script("TABLE: GOOD", "CREATE TABLE GOOD (A INTEGER)");
    std::string failure = m.run();
    EXPECT_EQ(failure.rfind("Executing query TABLE: BAD with text \r\n", 0), 0u) << failure;
    EXPECT_TRUE(m.errors().empty());
    EXPECT_EQ(m.feedback.back(), "Creating tables...");
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GOOD'"), (Rows{{"0"}}));
}

TEST(Manager, TargetProblemsFailBeforeAnyStage) {
    {
        // An existing file without "Delete existing".
        Migration m;
        m.sqliteSource("CREATE TABLE t (a INTEGER);");
        // A real Firebird database already at the target path. Without DeleteExisting, the run
        // fails after the first message and names the file.
        TestDatabase existing(m.info.IBFileName, 3);
        m.script("TABLE: X", "CREATE TABLE X (A INTEGER)");
        std::string failure = m.run();
        EXPECT_NE(failure.find(m.info.IBFileName), std::string::npos) << failure;
        EXPECT_EQ(m.feedback, (std::vector<std::string>{"Creating InterBase database..."}));
    }
    {
        // ...and with it: the old file goes, a new database comes.
        Migration m;
        m.sqliteSource("CREATE TABLE t (a INTEGER);");
        // The old file is dialect 1, and the run asks for the default dialect 3. Reading dialect 3
        // back proves that a new database replaced the old one.
        TestDatabase existing(m.info.IBFileName, 1);
        m.info.DeleteExisting = true;
        EXPECT_EQ(m.run(), "");
        EXPECT_EQ(m.rows("SELECT MON$SQL_DIALECT FROM MON$DATABASE"), (Rows{{"3"}}));
    }
    {
        // ...but only a Firebird database is replaced: a file of the user's own stays as it was.
        Migration m;
        m.sqliteSource("CREATE TABLE t (a INTEGER);");
        // A plain text file at the target path. Even with DeleteExisting set, the run refuses it
        // and leaves the bytes unchanged.
        std::ofstream(m.info.IBFileName) << "my notes\n";
        m.info.DeleteExisting = true;
        std::string failure = m.run();
        EXPECT_NE(failure.find("is not a Firebird database"), std::string::npos) << failure;
        EXPECT_EQ(readTextFile(m.info.IBFileName), "my notes\n");
    }
    {
        // A target left with forced writes off by a run cut short gets them back from the next run into it.
        Migration m;
        m.sqliteSource("CREATE TABLE t (a INTEGER);");
        TestDatabase existing(m.info.IBFileName, 3);
        {
            // Connecting with forced_writes=off turns the flag off in the database file. The inner
            // scope closes this connection before the run opens the file.
            firebird::Database off;
            off.setName(m.info.IBFileName);
            off.params() = {"user_name=SYSDBA", "password=masterkey", "forced_writes=off"};
            off.connect();
            ASSERT_FALSE(off.forcedWrites());
        }
        // UseExisting runs into the database already there. The run reports in its feedback that
        // it turned forced writes back on.
        m.info.UseExisting = true;
        EXPECT_EQ(m.run(), "");
        EXPECT_NE(std::find(m.feedback.begin(), m.feedback.end(),
                            "Forced writes were off in the target database (a run into it was cut short): turned on."),
                  m.feedback.end())
            << ::testing::PrintToString(m.feedback);
        EXPECT_TRUE(existing.connect(3)->forcedWrites());
    }
    {
        // Dialect 3 asked of an existing dialect-1 database.
        Migration m;
        m.sqliteSource("CREATE TABLE t (a INTEGER);");
        TestDatabase existing(m.info.IBFileName, 1);
        m.info.UseExisting = true;
        // UseExisting does not recreate the database, so asking for dialect 3 of a dialect-1 file
        // fails with EDialectDowngrade.
        EXPECT_EQ(m.run(), "The database does not support the requested dialect.");
        EXPECT_EQ(m.failureKind, "EDialectDowngrade");
    }
    {
        // Missing folders of a local path are made; a folder that cannot be made is named.
        Migration m;
        m.sqliteSource("CREATE TABLE t (a INTEGER);");
        m.info.IBFileName = m.folder.file("new/deeper/target.fdb");
        EXPECT_EQ(m.run(), "");
        EXPECT_TRUE(std::filesystem::exists(m.info.IBFileName));
        std::filesystem::remove(m.info.IBFileName);

        std::ofstream(m.folder.file("plainfile")) << "x";
        m.info.IBFileName = m.folder.file("plainfile/sub/target.fdb");
        // A fresh Migration that shares the first one's source. Its target path runs through an
        // ordinary file, so the folder "plainfile/sub" cannot be made, and the failure names it.
        Migration again;
        again.info.SourceConnectionString = m.info.SourceConnectionString;
        again.info.IBFileName = m.info.IBFileName;
        std::string failure = again.run();
        EXPECT_NE(failure.find("plainfile/sub"), std::string::npos) << failure;
    }
    {
        // A server that does not answer, and a character set name that is not a name.
        Migration m;
        m.sqliteSource("CREATE TABLE t (a INTEGER);");
        m.info.IBFileName = "127.0.0.1/1:" + m.folder.file("remote.fdb");
        std::string failure = m.run();
        EXPECT_NE(failure.find("127.0.0.1"), std::string::npos) << failure;
        EXPECT_EQ(m.failureKind, "EFirebirdError");

        Migration charset;
        charset.sqliteSource("CREATE TABLE t (a INTEGER);");
        // A name containing a semicolon and a space is rejected as "not valid" before the target
        // file is created.
        charset.info.CharSet = "UTF8; DROP";
        EXPECT_NE(charset.run().find("not valid"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(charset.info.IBFileName));
    }
}

TEST(Manager, AMistypedSourceLeavesTheExistingTargetAsItWas) {
    // A first run makes a target with rows.
    Migration first;
    first.sqliteSource("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    first.script("TABLE: T", "CREATE TABLE T (A INTEGER)");
    first.script("PUMP: (t)", "INSERT INTO T (A) VALUES (:a)");
    ASSERT_EQ(first.run(), "");
    ASSERT_EQ(first.rows("SELECT COUNT(*) FROM T"), (Rows{{"3"}}));
    const std::string before = readTextFile(first.info.IBFileName);

    // The same scripts again, with DeleteExisting, from sources that are not there.
    const std::string sources[] = {
        sqliteConnection(first.folder.file("sourse.db")),
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + first.folder.file("nowhere.mdb"),
    };
    for (const auto& connection : sources) {
        first.info.SourceConnectionString = connection;
        first.info.DeleteExisting = true;
        const std::string failure = first.run();
        EXPECT_FALSE(failure.empty()) << connection;
        EXPECT_TRUE(readTextFile(first.info.IBFileName) == before) << "the target changed: " << failure;
    }
    // A source that opens but is another database: it lacks the table the scripts pump.
    makeSqlite(first.folder.file("other.db"), "CREATE TABLE other (a INTEGER);");
    first.info.SourceConnectionString = sqliteConnection(first.folder.file("other.db"));
    // This source opens but lacks the pumped table "t". The run fails naming both the table and
    // the target, and the three rows stay.
    EXPECT_EQ(first.run(), "The source has no table \"t\"; nothing was done to the target " + first.info.IBFileName);
    EXPECT_TRUE(readTextFile(first.info.IBFileName) == before);
    EXPECT_EQ(first.rows("SELECT COUNT(*) FROM T"), (Rows{{"3"}}));
}

TEST(Manager, WithoutACharacterSetTheTargetIsUtf8) {
    Migration m;
    // Three characters that take six UTF-8 bytes. They fit VARCHAR(3) because the UTF8 target
    // counts characters, not bytes.
    m.sqliteSource("CREATE TABLE t (name VARCHAR(3)); INSERT INTO t VALUES ('äöü');");
    m.script("TABLE: T", "CREATE TABLE T (NAME VARCHAR(3))");
    m.script("PUMP: (t)", "INSERT INTO T (NAME) VALUES (:name)");
    ASSERT_TRUE(m.info.CharSet.empty());
    ASSERT_EQ(m.run(), "");
    EXPECT_EQ(m.errorText(), "");
    EXPECT_EQ(m.rows("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), (Rows{{"UTF8"}}));
    EXPECT_EQ(m.rows("SELECT NAME FROM T"), (Rows{{"äöü"}}));
}

// The target's character set is the database's, not the connection's: UTF-8 text arrives as the same
// characters, and one the set lacks fails its row instead of being stored as other characters.
TEST(Manager, TextKeepsItsCharactersInADatabaseOfAnotherCharacterSet) {
    Migration m;
    // A memo longer than a string parameter holds goes through a blob: converted as well.
    m.sqliteSource(
        "CREATE TABLE t (id INTEGER, name VARCHAR(6), note TEXT);"
        "INSERT INTO t VALUES (1, 'Müller', 'grün'), (2, '日本', NULL), (3, 'Straße', NULL);"
        "UPDATE t SET note = replace(printf('%.40000c', '*'), '*', 'ä') WHERE id = 3;");
    m.script("TABLE: T", "CREATE TABLE T (ID INTEGER, NAME VARCHAR(6), NOTE BLOB SUB_TYPE TEXT)");
    m.script("PUMP: (t)", "INSERT INTO T (ID, NAME, NOTE) VALUES (:id, :name, :note)");
    // In WIN1252 each of these Latin letters takes one byte, so 'Müller' and 'Straße' both have an
    // OCTET_LENGTH of 6. Row 2's Japanese name has no WIN1252 form, so that row fails and is
    // missing from the expected rows.
    m.info.CharSet = "WIN1252";
    ASSERT_EQ(m.run(), "");
    EXPECT_EQ(m.rows("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), (Rows{{"WIN1252"}}));
    EXPECT_EQ(m.rows("SELECT ID, CAST(NAME AS VARCHAR(6) CHARACTER SET UTF8), OCTET_LENGTH(NAME), "
                     "CAST(LEFT(NOTE, 4) AS VARCHAR(4) CHARACTER SET UTF8), OCTET_LENGTH(NOTE) FROM T ORDER BY ID"),
              (Rows{{"1", "Müller", "6", "grün", "4"}, {"3", "Straße", "6", "ääää", "40000"}}));
    const std::string errors = m.errorText();
    EXPECT_NE(errors.find("日本"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Cannot transliterate"), std::string::npos) << errors;
}

// This test calls the free Execute rather than the manager directly, so the events set in info are
// what report the run's end.
TEST(Manager, ExecuteRaisesItsEventsOnlyWhenTheRunEnds) {
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "InterruptOnErrors" : "errors collected");
        Migration m;
        m.sqliteSource(kShop);
        m.script("TABLE: BAD", "CREATE TABLE BAD (A NOSUCHTYPE)");
        m.info.InterruptOnErrors = interrupt;
        std::vector<std::string> shown;
        bool finished = false;
        m.info.OnShowErrors = [&](const TConvertInfo&, const std::vector<std::string>& errors) { shown = errors; };
        m.info.OnFinish = [&](const TConvertInfo&) { finished = true; };
        const TMigrationOutcome outcome = Execute(m.info);
        EXPECT_EQ(outcome.failure.has_value(), interrupt);
        // Without interrupting, BAD gives one report entry of three lines, and OnFinish fires.
        // With InterruptOnErrors set, the run ends in a failure instead, and neither event is
        // raised.
        EXPECT_EQ(shown.size(), interrupt ? 0u : 3u);
        EXPECT_EQ(finished, !interrupt);
    }
}
