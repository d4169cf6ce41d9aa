// Whole migrations from each kind of source into embedded Firebird, through the command-line program, with the
// generated script run as generated; then every value of every table is compared with its source.

#include <gtest/gtest.h>

#include <filesystem>

#include "EndToEndUtil.h"
#include "support/MigrationComparer.h"
#include "support/PrivateServers.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

struct Migration {
    ProgramResult run;
    std::string errorReport;  // empty when nothing failed
    std::string targetFile;
    std::string script;  // the script file that ran
};

// Generates the scripts of a source and runs them, as generated, into a fresh dialect 3 database.
Migration migrate(const TempFolder& folder, const std::string& connection) {
    Migration m;
    m.targetFile = (folder / "target.fdb").string();
    m.script = (folder / "migration.sql").string();
    const std::string settings = (folder / "settings.sql").string();
    const std::string errors = (folder / "errors.txt").string();
    TConvertInfo info;
    info.SourceConnectionString = connection;
    info.IBFileName = m.targetFile;
    info.IBUserName = "SYSDBA";
    info.CharSet = "UTF8";
    info.MapMethods = TMapMethods{mmUnderscores};
    info.UseDialect3 = true;
    info.ExtendedMapping = true;
    info.SaveScriptFile(settings);

    ProgramResult generated = runCli({"generate", settings, m.script}, folder);
    EXPECT_EQ(generated.status, 0) << generated.out << generated.err;
    if (generated.status == 0) {
        m.run = runCli({"run", m.script, "--errors", errors}, folder);
    }
    std::error_code ec;
    if (std::filesystem::exists(errors, ec)) {
        m.errorReport = readTextFile(errors);
    }
    return m;
}

// Every value of the source against a target database (the migration's own, or a copy of it).
MigrationComparison compare(const Migration& m, const std::string& targetFile) {
    TConvertInfo saved;
    saved.LoadScriptFile(m.script);
    auto target = connectTestUser(targetFile, 3, "UTF8");
    return compareMigration(saved, *target);
}

void expectWholeMigration(const Migration& m, const std::map<std::string, size_t>& rows) {
    ASSERT_EQ(m.run.status, 0) << m.run.out << m.run.err << m.errorReport;
    const MigrationComparison comparison = compare(m, m.targetFile);
    EXPECT_EQ(comparison.rowsCompared, rows);
    EXPECT_TRUE(comparison.rowErrors.empty()) << comparison.rowErrors.front();
    EXPECT_TRUE(comparison.differences.empty()) << comparison.differenceText();
}

// Names the server folds or refuses unquoted, or that hold its own quote; the types a careless reader loses:
// fractions of a second, texts without a length, JSON, arrays, 64-bit integers, decimals with and without a
// precision; and types no other source has (time zones, money, intervals, addresses, XML; infinities and NaN,
// which no target holds, fail their row: PostgresFidelityTest).
const char* kPostgresShop = R"sql(
CREATE TABLE "MixedCase" (
  "Id" integer PRIMARY KEY, "Name" varchar(40), clock time(6), moment timestamp(6), note varchar, doc jsonb,
  tags text[], big bigint, amount numeric(12,2), wide numeric, flag boolean, ratio real, exact double precision,
  uid uuid, day date, data bytea, code char(5), memo text, small smallint);
INSERT INTO "MixedCase" VALUES
  (1, 'Müller', '12:34:56.789', '2020-01-02 03:04:05.123456', repeat('n', 300), '{"a": [1, 2], "b": "ü"}',
   ARRAY['x', 'y z', NULL], 9223372036854775807, 12.5, 12345678901234567890.123456789, true, 0.15, 0.1,
   'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '2024-02-29', '\x00ff10', 'ab', repeat('long ', 10000), -32768),
  (2, '', '23:59:59.999999', '1999-12-31 23:59:59.999999', '', '[]', '{}', -9223372036854775808, -0.01, -0.5,
   false, -1.5e30, 1e300, '00000000-0000-0000-0000-000000000000', '0001-01-01', '', '', '', 0),
  (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE "order" ("select" integer PRIMARY KEY, "from" text);
INSERT INTO "order" VALUES (1, 'it''s'), (2, NULL), (3, 'Grüße 😀');
CREATE TABLE "we""ird" ("a""b" integer PRIMARY KEY, tz timestamptz, cash money, span interval, top real, tiny numeric,
  ip inet, bits bit(3), x xml, pt point);
INSERT INTO "we""ird" VALUES (1, '2020-01-02 03:04:05.123456+02', 12.34, '1 day 02:03:04', 3.4028235e38, -1e-30,
  '10.0.0.1', B'101', '<a/>', '(1,2)'), (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE "blank name" ("first name" varchar(10) PRIMARY KEY, "x y" integer);
INSERT INTO "blank name" VALUES ('a b', 1), ('c', NULL);
)sql";

TEST(SourcesRoundTrip, PostgresTablesArriveValueForValue) {
    PrivatePostgres server;
    if (!server.skipReason().empty()) {
        GTEST_SKIP() << server.skipReason();
    }
    ASSERT_TRUE(server.run(kPostgresShop));
    TempFolder folder;
    expectWholeMigration(migrate(folder, server.connection()),
                         {{"MixedCase", 3}, {"order", 3}, {"blank name", 2}, {"we\"ird", 2}});
}

// Backquoted names, a Boolean kept in TINYINT(1), unsigned integers to the top of their range, microseconds,
// ENUM, JSON and the zero dates MySQL writes for "no date" (read as NULL); YEAR, BIT, SET, binaries and the
// widest DECIMAL.
const char* kMariaDbShop = R"sql(
CREATE DATABASE shop CHARACTER SET utf8mb4;
USE shop;
SET SESSION sql_mode = '';
CREATE TABLE `Mixed Case` (
  id BIGINT UNSIGNED PRIMARY KEY, flag TINYINT(1), counter INT UNSIGNED, small SMALLINT UNSIGNED,
  stamp DATETIME(6), size ENUM('small', 'large'), doc JSON, day DATE, moment DATETIME, t TIME(6),
  name VARCHAR(300), note TEXT, amount DECIMAL(30,4), tiny TINYINT, blobby LONGBLOB);
INSERT INTO `Mixed Case` VALUES
  (18446744073709551615, 1, 4294967295, 65535, '2020-01-02 03:04:05.123456', 'small', '{"a": [1, 2]}',
   '0000-00-00', '0000-00-00 00:00:00', '12:34:56.789', REPEAT('n', 300), 'Grüße', 12345678901234567890.1234, -128,
   REPEAT('\0\1', 40000)),
  (1, 0, 0, 0, '1999-12-31 23:59:59.999999', 'large', '[]', '2021-03-04', '2021-03-04 05:06:07', '00:00:00.5', '',
   '', -0.5, 127, ''),
  (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE misc (id INT PRIMARY KEY, y YEAR, b8 BIT(8), st SET('a', 'b', 'c'), f FLOAT, d DOUBLE,
  mi MEDIUMINT UNSIGNED, ts TIMESTAMP(3) NULL, bin BINARY(4), vb VARBINARY(10), huge DECIMAL(65,30), ch CHAR(3),
  u8 TINYINT UNSIGNED);
INSERT INTO misc VALUES
  (1, 2024, b'10100101', 'a,c', 0.15, 0.1, 16777215, '2021-02-03 04:05:06.789', 'ab', x'00ff',
   12345678901234567890123456789012345.123456789012345678901234567890, 'ab', 255),
  (2, NULL, NULL, '', NULL, NULL, NULL, NULL, NULL, '', NULL, '', 0);
CREATE TABLE `select` (`from` INT PRIMARY KEY, `back``tick` VARCHAR(5));
INSERT INTO `select` VALUES (3, 'q'), (9, NULL);
)sql";

TEST(SourcesRoundTrip, MariaDbTablesArriveValueForValue) {
    PrivateMariaDb server;
    if (!server.skipReason().empty()) {
        GTEST_SKIP() << server.skipReason();
    }
    ASSERT_TRUE(server.run(kMariaDbShop));
    TempFolder folder;
    expectWholeMigration(migrate(folder, server.connection("shop")), {{"Mixed Case", 3}, {"misc", 2}, {"select", 2}});
}

// What SQLite lets a table hold: columns without a type, a bare NUMERIC, epoch milliseconds in an INTEGER,
// REAL, a text beyond 32 KB and a blob beyond 64 KB.
const char* kSqliteShop = R"sql(
CREATE TABLE events (id INTEGER PRIMARY KEY, anything, price NUMERIC, amount DECIMAL, ms INTEGER, ratio REAL,
  name VARCHAR, code VARCHAR(8), memo TEXT, data BLOB, day DATE);
INSERT INTO events VALUES (1, 42, 2.5, '123456789012345678', 1700000000123, 0.5, 'n', 'c',
  printf('%.*c', 40000, 'm') || 'ü', randomblob(70000), '2024-02-29');
INSERT INTO events VALUES (2, 'text now', 7, -0.5, -62135596800000, 1e300, '', '', '', x'', '1999-12-31');
INSERT INTO events VALUES (3, 2.5, NULL, NULL, NULL, -0.1, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE "group" ("order" INTEGER PRIMARY KEY, "by" TEXT);
INSERT INTO "group" VALUES (1, 'x'), (9223372036854775807, NULL), (-9223372036854775808, 'Grüße 😀');
CREATE TABLE many AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)
  SELECT i AS id, 'row ' || i AS label, i * 0.25 AS quarter FROM n;
)sql";

TEST(SourcesRoundTrip, SqliteTablesArriveValueForValue) {
    TempFolder folder;
    const auto file = folder.file("shop.db");
    makeSqlite(file, kSqliteShop);
    expectWholeMigration(migrate(folder, sqliteConnection(file)), {{"events", 3}, {"group", 3}, {"many", 2500}});
}

// A text in a SQLite date column fails its own row, naming the value; the rows around it arrive.
TEST(SourcesRoundTrip, SqliteDateThatIsNoDateFailsItsRowOnly) {
    TempFolder folder;
    const auto file = folder.file("dates.db");
    makeSqlite(file,
               "CREATE TABLE d (id INTEGER PRIMARY KEY, day DATE);\n"
               "INSERT INTO d VALUES (1, '2024-02-29'), (2, 'not a date'), (3, NULL), (4, '1999-12-31');\n");
    const Migration m = migrate(folder, sqliteConnection(file));
    EXPECT_EQ(m.run.status, 1) << m.run.out << m.run.err;
    EXPECT_NE(m.errorReport.find("[not a date]"), std::string::npos) << m.errorReport;
    // The source layer itself reports the row as unreadable, naming column and value; the others match.
    const MigrationComparison comparison = compare(m, m.targetFile);
    EXPECT_TRUE(comparison.differences.empty()) << comparison.differenceText();
    ASSERT_EQ(comparison.rowErrors.size(), 1u);
    EXPECT_NE(comparison.rowErrors[0].find("Column \"day\" of table \"d\": the value 'not a date' is no date"),
              std::string::npos)
        << comparison.rowErrors[0];
}

// A European export: Windows-1252 bytes (the Schema.ini too, with é in a column name), decimal commas,
// dd.mm.yyyy dates, a UTF-8 file with a byte-order mark, and one value that is no number.
TEST(SourcesRoundTrip, EuropeanTextFolderMigratesEveryGoodRowAndNamesTheBadOne) {
    TempFolder folder;
    const std::filesystem::path data = folder / "export";
    std::filesystem::create_directory(data);
    auto write = [&](const std::string& name, std::string_view bytes) {
        std::ofstream(data / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    write("Schema.ini",
          "[preise.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\nDecimalSymbol=,\r\n"
          "DateTimeFormat=dd.mm.yyyy\r\nCol1=Artikel Char Width 30\r\nCol2=Pr\xE9is Double\r\nCol3=Datum DateTime\r\n"
          "Col4=Menge Integer\r\nCol5=Betrag Currency\r\n\r\n"
          "[kunden.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=True\r\nCharacterSet=65001\r\nDecimalSymbol=,\r\n"
          "DateTimeFormat=dd.mm.yyyy\r\nCol1=Name Char Width 40\r\nCol2=Seit DateTime\r\nCol3=Rabatt Single\r\n");
    write("preise.csv",
          "Artikel;Pr\xE9is;Datum;Menge;Betrag\r\n"
          "K\xE4se;1234,5;24.12.2020;1;12,50\r\n"
          "Gr\xF6\xDF"
          "e;-0,25;01.02.1999;x3;-3,10\r\n"
          "\x84Zitat\x93;7;29.02.2024;3;-5\r\n"
          "Leer;;;;\r\n");
    write("kunden.csv",
          "\xEF\xBB\xBFName;Seit;Rabatt\r\n"
          "Zo\xC3\xAB;31.12.1999;0,15\r\n"
          "\xE2\x82\xAC-Kunde;01.01.2000;-2,5\r\n");

    const Migration m = migrate(folder,
                                "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions List=.csv,"
                                ".txt;DBQ=" +
                                    data.string());
    EXPECT_EQ(m.run.status, 1) << "one row failed: " << m.run.out << m.run.err;
    const std::string badValue = "File " + (data / "preise.csv").string() + ", line 3, column Menge: \"x3\"";
    EXPECT_NE(m.errorReport.find(badValue), std::string::npos) << m.errorReport;
    const MigrationComparison comparison = compare(m, m.targetFile);
    ASSERT_EQ(comparison.rowErrors.size(), 1u);
    EXPECT_NE(comparison.rowErrors[0].find(badValue), std::string::npos) << comparison.rowErrors[0];
    EXPECT_EQ(comparison.rowsCompared, (std::map<std::string, size_t>{{"preise.csv", 3}, {"kunden.csv", 2}}));
    EXPECT_TRUE(comparison.differences.empty()) << comparison.differenceText();
}

// The comparer itself: a copy of a good target with one value changed, or a row gone, never compares equal.
TEST(SourcesRoundTrip, ComparerSeesEveryChangedValue) {
    TempFolder folder;
    const auto file = folder.file("small.db");
    makeSqlite(file,
               "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, code VARCHAR(5), stamp TIMESTAMP, "
               "  amount NUMERIC(12,2), ratio REAL, big INTEGER, data BLOB);\n"
               "INSERT INTO t VALUES (1, 'a', 'x', '2020-01-02 03:04:05.1234', 12.5, 0.1, 9007199254740993, x'0001');\n"
               "INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\n");
    const Migration m = migrate(folder, sqliteConnection(file));
    ASSERT_EQ(m.run.status, 0) << m.run.out << m.run.err << m.errorReport;
    ASSERT_TRUE(compare(m, m.targetFile).differences.empty());

    const std::pair<const char*, const char*> changes[] = {
        {"UPDATE t SET name = '' WHERE id = 2", "name=\"\""},
        {"UPDATE t SET name = 'a ' WHERE id = 1", "name=\"a \""},
        {"UPDATE t SET code = 'X' WHERE id = 1", "code=\"X\""},
        {"UPDATE t SET stamp = DATEADD(1 MILLISECOND TO stamp) WHERE id = 1", "stamp=\"2020-01-02 03:04:05.1244\""},
        {"UPDATE t SET amount = 12.51 WHERE id = 1", "amount=\"12.51\""},
        {"UPDATE t SET ratio = CAST(0.1 AS FLOAT) WHERE id = 1", "ratio=\"0.10000000149011612\""},
        {"UPDATE t SET big = 9007199254740992 WHERE id = 1", "big=\"9007199254740992\""},
        {"UPDATE t SET data = x'0002' WHERE id = 1", "data=\""},
        {"DELETE FROM t WHERE id = 2", nullptr},
    };
    int copies = 0;
    for (const auto& [change, shown] : changes) {
        SCOPED_TRACE(change);
        const std::string copy = folder.file("copy" + std::to_string(++copies) + ".fdb");
        std::filesystem::copy_file(m.targetFile, copy);
        executeStatement(*connectTestUser(copy, 3, "UTF8"), change);
        const MigrationComparison comparison = compare(m, copy);
        const std::string text = comparison.differenceText();
        EXPECT_NE(text.find("only in the source"), std::string::npos) << text;
        if (shown != nullptr) {
            EXPECT_NE(text.find(std::string("only in the target: ") + "id=\""), std::string::npos) << text;
            EXPECT_NE(text.find(shown), std::string::npos) << text;
        }
    }
}

}  // namespace
