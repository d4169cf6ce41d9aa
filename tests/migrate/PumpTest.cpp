// The data pump: batches and their progress texts, default values, Boolean substitution, failing rows and
// tables, exact values.

#include <gtest/gtest.h>

#include "MigrateTestUtil.h"
#include "core/TextFile.h"

using namespace tessel;
using namespace tessel::testing;
using source::adBoolean;
using source::DateTime;
using source::Field;
using source::Variant;

namespace {

// 2500 rows (row 1500 has no name), and 999 rows.
const char* kBig = R"(
CREATE TABLE big (id INTEGER, name VARCHAR(20));
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2500)
INSERT INTO big SELECT x, CASE WHEN x = 1500 THEN NULL ELSE 'n' || x END FROM c;
CREATE TABLE small (id INTEGER);
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 999) INSERT INTO small SELECT x FROM c;
CREATE TABLE empty (id INTEGER);
)";

void addBigScripts(Migration& m) {
    m.script("TABLE: BIG", "CREATE TABLE BIG (ID INTEGER NOT NULL, NAME VARCHAR(20) NOT NULL)");
    m.script("TABLE: SMALL", "CREATE TABLE SMALL (ID INTEGER)");
    m.script("TABLE: EMPTY", "CREATE TABLE EMPTY (ID INTEGER)");
    m.script("PUMP: (big)", "INSERT INTO BIG (ID, NAME) VALUES (:ID, :NAME)");
    m.script("PUMP: (small)", "INSERT INTO SMALL (ID) VALUES (:ID)");
    m.script("PUMP: (empty)", "INSERT INTO EMPTY (ID) VALUES (:ID)");
}

std::vector<std::string> dataTexts(const std::vector<std::string>& feedback) {
    std::vector<std::string> out;
    for (const auto& text : feedback) {
        if (text.find("records committed") != std::string::npos) {
            out.push_back(text);
        }
    }
    return out;
}

}  // namespace

TEST(Pump, CommitsInBatchesAndReportsAFailingRowWithItsValues) {
    Migration m;
    m.sqliteSource(kBig);
    addBigScripts(m);
    ASSERT_EQ(m.run(), "");

    EXPECT_EQ(dataTexts(m.feedback),
              (std::vector<std::string>{"1K records committed for big.", "2K records committed for big."}));
    EXPECT_EQ(m.rows("SELECT COUNT(*), MIN(ID), MAX(ID) FROM BIG"), (Rows{{"2499", "1", "2500"}}));
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM SMALL"), (Rows{{"999"}}));
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM EMPTY"), (Rows{{"0"}}));

    const auto& errors = m.errors();
    ASSERT_EQ(errors.size(), 3u) << m.errorText();
    const std::string prefix =
        "Executing query PUMP: (big) with text \r\nINSERT INTO BIG (ID, NAME) VALUES (:ID, :NAME)\r\n\r\n\r\n"
        "With Recordset: \r\nValues: id [1500]; name [Null]; \r\n\r\nProduced error \r\n";
    EXPECT_EQ(errors[1].substr(0, prefix.size()), prefix) << errors[1];
    EXPECT_NE(errors[1].find("NAME"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[1].substr(errors[1].size() - 17), " (EFirebirdError)") << errors[1];

    const auto& results = m.outcome.tables;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].table, "big");
    EXPECT_EQ(results[0].rowsRead, 2500);
    EXPECT_EQ(results[0].rowsWritten, 2499);
    EXPECT_EQ(results[0].rowsFailed, 1);
    EXPECT_FALSE(results[0].tableFailed);
}

TEST(Pump, InterruptOnErrorsRollsBackTheOpenBatchOnly) {
    Migration m;
    m.sqliteSource(kBig);
    addBigScripts(m);
    m.info.InterruptOnErrors = true;
    std::string failure = m.run();

    // The table-level text wraps the row-level one; the batch of rows 1000-1499 is undone.
    EXPECT_EQ(failure.rfind("Executing query PUMP: (big) with text \rINSERT INTO BIG", 0), 0u) << failure;
    EXPECT_NE(failure.find("\r\rProduced error Executing query PUMP: (big) with text \r\n"), std::string::npos);
    EXPECT_NE(failure.find("Values: id [1500]; name [Null]; "), std::string::npos);
    EXPECT_TRUE(m.errors().empty());
    EXPECT_EQ(m.rows("SELECT COUNT(*), MAX(ID) FROM BIG"), (Rows{{"999", "999"}}));
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM SMALL"), (Rows{{"0"}}));
}

TEST(Pump, DefaultValueRulesApplyInTheirOrderAndBooleansBecomeCharacters) {
    Migration m;
    m.sqliteSource(R"(
CREATE TABLE rules (id INTEGER, a TEXT, b TEXT, c TEXT, d INTEGER, e VARCHAR(5), f BOOLEAN, g BOOLEAN, h BOOLEAN);
INSERT INTO rules VALUES (1, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL), (2, 'x', 'y', 'z', 7, 'w', 0, NULL, 1);
CREATE TABLE other (id INTEGER, c TEXT, f BOOLEAN);
INSERT INTO other VALUES (1, NULL, NULL);
CREATE TABLE "Order Details" (id INTEGER, "Unit Price" NUMERIC(10,2));
INSERT INTO "Order Details" VALUES (1, NULL), (2, 2.5);
)");
    m.info.DefaultValues = {"a=alone-a", "*.a=star-a", "RULES.A=table-a", "rules.*=table-star",
                            "b=alone-b", "*.B=star-b", "c=alone-c",       "*.d=5",
                            "*.e=",      "*.g=False",  "*.h=yes",         "[Order Details].Unit Price=1.25"};
    m.script("TABLE: RULES",
             "CREATE TABLE RULES (ID INTEGER, A VARCHAR(20), B VARCHAR(20), C VARCHAR(20), D INTEGER, E VARCHAR(5), "
             "F CHAR(1), G CHAR(1), H CHAR(1))");
    m.script("TABLE: OTHER", "CREATE TABLE OTHER (ID INTEGER, C VARCHAR(20), F CHAR(1))");
    m.script("TABLE: \"Order Details\"", "CREATE TABLE \"Order Details\" (ID INTEGER, \"Unit Price\" NUMERIC(10,2))");
    m.script("PUMP: (rules)", "INSERT INTO RULES VALUES (:ID, :A, :B, :C, :D, :E, :F, :G, :H)");
    m.script("PUMP: (other)", "INSERT INTO OTHER VALUES (:ID, :C, :F)");
    m.script("PUMP: (Order Details)",
             "INSERT INTO \"Order Details\" (ID, \"Unit Price\") VALUES (:ID, :\"Unit Price\")");
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.errorText(), "");

    // A: T.C first; B: *.C before T.*; C: T.* before C alone; D: converted by the engine; E: an empty value.
    // Booleans: true "1", false "0"; NULL with "False" "0", with "yes" "1"; NULL without a rule stays NULL.
    EXPECT_EQ(m.rows("SELECT * FROM RULES ORDER BY ID"),
              (Rows{{"1", "table-a", "star-b", "table-star", "5", "", "1", "0", "1"},
                    {"2", "x", "y", "z", "7", "w", "0", "0", "1"}}));
    EXPECT_EQ(m.rows("SELECT * FROM OTHER"), (Rows{{"1", "alone-c", "<null>"}}));
    EXPECT_EQ(m.rows("SELECT * FROM \"Order Details\" ORDER BY ID"), (Rows{{"1", "1.25"}, {"2", "2.50"}}));
}

TEST(Pump, TableLevelFailuresEndOnlyTheirTable) {
    Migration m;
    m.sqliteSource("CREATE TABLE t (id INTEGER, name VARCHAR(10)); INSERT INTO t VALUES (1, 'a'), (2, 'b');");
    m.script("TABLE: T", "CREATE TABLE T (ID INTEGER, GHOST INTEGER)");
    m.script("TABLE: U", "CREATE TABLE U (ID INTEGER)");
    m.script("PUMP: (gone)", "INSERT INTO T (ID) VALUES (:ID)");
    m.script("PUMP: (t)", "INSERT INTO T (ID, GHOST) VALUES (:ID, :GHOST)");
    m.script("PUMP: (t)", "INSERT INTO NOWHERE (ID) VALUES (:ID)");
    m.script("PUMP: (t)", "INSERT INTO U (ID) VALUES (:ID)");
    ASSERT_EQ(m.run(), "");

    const auto& errors = m.errors();
    ASSERT_EQ(errors.size(), 12u) << m.errorText();
    // The vanished table.
    EXPECT_EQ(errors[1].rfind("Executing query PUMP: (gone) with text \rINSERT INTO T (ID) VALUES (:ID)\r\n\r\r"
                              "Produced error ",
                              0),
              0u)
        << errors[1];
    EXPECT_NE(errors[1].find("gone"), std::string::npos);
    // A parameter without a source column: every row fails and the text lists the row set's columns.
    for (size_t entry : {4u, 7u}) {
        EXPECT_NE(errors[entry].find("Error retrieving column GHOST from collection id,name with parameter GHOST \r\n"
                                     "ESourceError: "),
                  std::string::npos)
            << errors[entry];
    }
    // A statement that does not prepare.
    EXPECT_NE(errors[10].find("NOWHERE"), std::string::npos) << errors[10];
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM T"), (Rows{{"0"}}));
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM U"), (Rows{{"2"}}));
}

TEST(Pump, KeepsExactDecimalsTimesOfDayAndLongValues) {
    using source::DateTime;
    using source::Field;
    using source::Variant;
    Migration m;
    const std::string memo(40000, 'm');  // beyond what goes inline: written through a blob
    const std::string bytes("\0\1\xfe\xff", 4);
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}},        Field{"AMOUNT", source::adNumeric, {}},
                    Field{"PRICE", source::adCurrency, {}},    Field{"WHEN_", source::adDate, {}},
                    Field{"MEMO", source::adLongVarWChar, {}}, Field{"PHOTO", source::adLongVarBinary, {}},
                    Field{"RATIO", source::adDouble, {}}};
    table.rows = {{Variant::fromInt(1), Variant::fromDecimal("12345678901234.5678"), Variant::fromDecimal("-0.0001"),
                   Variant::fromDateTime(DateTime{1996, 7, 4, 13, 45, 0, 0}), Variant::fromText(memo),
                   Variant::fromBytes(bytes), Variant::fromDouble(0.1)},
                  {Variant::fromInt(2), Variant::null(), Variant::null(), Variant::null(), Variant::fromText("short"),
                   Variant::null(), Variant::null()}};
    m.memorySource({{"Money", table}});
    m.script("TABLE: MONEY",
             "CREATE TABLE MONEY (ID INTEGER, AMOUNT NUMERIC(18,4), PRICE NUMERIC(18,4), WHEN_ TIMESTAMP, MEMO BLOB "
             "SUB_TYPE TEXT, PHOTO BLOB, RATIO DOUBLE PRECISION)");
    m.script("PUMP: (Money)",
             "INSERT INTO MONEY (ID, AMOUNT, PRICE, WHEN_, MEMO, PHOTO, RATIO) VALUES (:ID, :AMOUNT, :PRICE, :WHEN_, "
             ":MEMO, :PHOTO, :RATIO)");
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.errorText(), "");
    EXPECT_EQ(m.rows("SELECT ID, AMOUNT, PRICE, WHEN_, CHAR_LENGTH(MEMO), PHOTO, RATIO FROM MONEY ORDER BY ID"),
              (Rows{{"1", "12345678901234.5678", "-0.0001", "1996-07-04 13:45:00", "40000", bytes, "0.1"},
                    {"2", "<null>", "<null>", "<null>", "5", "<null>", "<null>"}}));
}

// A date no target holds (a damaged Jet value) fails its row naming the column and the value, in the
// database and in the SQL file; the rows around it arrive.
TEST(Pump, ADateNoTargetHoldsFailsItsRowNamingColumnAndValue) {
    for (const bool textOutput : {false, true}) {
        SCOPED_TRACE(textOutput ? "SQL file" : "database");
        Migration m;
        MemorySource::Table table;
        table.fields = {Field{"ID", source::adInteger, {}}, Field{"D", source::adDate, {}}};
        Variant bad;
        bad.setOleDate(1e300);
        table.rows = {{Variant::fromInt(1), Variant::fromDateTime(DateTime{1996, 7, 4, 0, 0, 0, 0})},
                      {Variant::fromInt(2), bad},
                      {Variant::fromInt(3), Variant::null()}};
        m.memorySource({{"T", table}});
        if (textOutput) {
            m.writeSqlFile("out.sql");
        }
        m.script("TABLE: T", "CREATE TABLE T (ID INTEGER, D TIMESTAMP)");
        m.script("PUMP: (T)", "INSERT INTO T (ID, D) VALUES (:ID, :D)");
        ASSERT_EQ(m.run(), "");

        ASSERT_EQ(m.errors().size(), 3u) << m.errorText();
        const std::string error = m.errors()[1];
        EXPECT_NE(error.find("Column D: The date value 1e+300"), std::string::npos) << error;
        EXPECT_NE(error.find("(EConvertError)"), std::string::npos) << error;
        const auto& result = m.outcome.tables.at(0);
        EXPECT_EQ(result.rowsRead, 3);
        EXPECT_EQ(result.rowsWritten, 2);
        EXPECT_EQ(result.rowsFailed, 1);
        if (textOutput) {
            const std::string sql = readTextFile(m.info.OutputFileName);
            EXPECT_NE(sql.find("VALUES (1, '1996-07-04')"), std::string::npos) << sql;
            EXPECT_EQ(sql.find("1e+300"), std::string::npos) << sql;
            EXPECT_NE(sql.find("VALUES (3, NULL)"), std::string::npos) << sql;
        } else {
            EXPECT_EQ(m.rows("SELECT ID FROM T ORDER BY ID"), (Rows{{"1"}, {"3"}}));
        }
    }
}

// A text file value that does not convert fails its own row, named with file, line, column and value; the rows
// around it arrive.
TEST(Pump, ATextValueThatDoesNotConvertFailsItsRowOnly) {
    for (const bool textOutput : {false, true}) {
        SCOPED_TRACE(textOutput ? "SQL file" : "database");
        Migration m;
        const auto folder = m.folder.path() / "csv";
        std::filesystem::create_directories(folder);
        writeLines(folder / "t.csv", {"id,amount", "1,10", "2,x3", "3,30"});
        writeLines(folder / "Schema.ini",
                   {"[t.csv]", "ColNameHeader=True", "Format=CSVDelimited", "Col1=id Integer", "Col2=amount Integer"});
        m.info.SourceConnectionString =
            "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions List=.csv;DBQ=" +
            folder.string();
        if (textOutput) {
            m.writeSqlFile("out.sql");
        }
        m.script("TABLE: T", "CREATE TABLE T (ID INTEGER, AMOUNT INTEGER)");
        m.script("PUMP: (t.csv)", "INSERT INTO T (ID, AMOUNT) VALUES (:id, :amount)");
        ASSERT_EQ(m.run(), "");
        ASSERT_EQ(m.outcome.errors.size(), 1u) << m.errorText();
        const TRunError& error = m.outcome.errors[0];
        EXPECT_EQ(error.kind, "EConvertError");
        for (const char* part : {"t.csv", "line 3", "amount", "x3"}) {
            EXPECT_NE(error.message.find(part), std::string::npos) << part << " in " << error.message;
        }
        const auto& result = m.outcome.tables.at(0);
        EXPECT_EQ(result.rowsRead, 3);
        EXPECT_EQ(result.rowsWritten, 2);
        EXPECT_EQ(result.rowsFailed, 1);
        if (textOutput) {
            const std::string sql = readTextFile(m.info.OutputFileName);
            EXPECT_EQ(sql.find("x3"), std::string::npos) << sql;
        } else {
            EXPECT_EQ(m.rows("SELECT ID, AMOUNT FROM T ORDER BY ID"), (Rows{{"1", "10"}, {"3", "30"}}));
        }
    }
}

// A decimal kept as text that is wider than its column fails its own row, naming table, column and value.
TEST(Pump, ADecimalWiderThanItsTextColumnFailsItsRowOnly) {
    Migration m;
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"N", source::adNumeric, {}}};
    table.rows = {{Variant::fromInt(1), Variant::fromDecimal("-12345678901234567890.12")},
                  {Variant::fromInt(2), Variant::fromDecimal("-12345678901234567890.123")}};
    m.memorySource({{"Wide", table}});
    m.script("TABLE: WIDE", "CREATE TABLE WIDE (ID INTEGER, N VARCHAR(24))");
    m.script("PUMP: (Wide)", "INSERT INTO WIDE (ID, N) VALUES (:ID, :N)");
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.outcome.tables.at(0).rowsFailed, 1);
    EXPECT_EQ(m.outcome.tables.at(0).table, "Wide");
    EXPECT_NE(m.errorText().find("The value '-12345678901234567890.123' of column N has 25 characters; the column "
                                 "holds 24"),
              std::string::npos)
        << m.errorText();
    EXPECT_EQ(m.rows("SELECT ID, N FROM WIDE"), (Rows{{"1", "-12345678901234567890.12"}}));
}
