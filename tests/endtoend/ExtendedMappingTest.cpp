// Whole migrations with the extended mapping: the shipped Jet sample without an error and with its rules enforced,
// SQLite, PostgreSQL and MariaDB sources with 64-bit integers, wide decimals, auto-numbers and nullable Booleans, and
// the SQL file that isql loads into the same values as the direct run.

#include <gtest/gtest.h>

#include <algorithm>

#include "EndToEndUtil.h"
#include "support/PrivateServers.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

std::string northwindFile() {
    return std::string(TESSEL_FIXTURE_DIR) + "/northwind.mdb";
}

// Settings of a migration with the extended mapping, saved as a script file without scripts.
TConvertInfo& extendedSettings(TConvertInfo& info, const std::string& source, const std::string& target) {
    info.SourceConnectionString = source;
    info.IBFileName = target;
    info.IBUserName = "SYSDBA";
    info.DeleteExisting = true;
    info.MigrateAutoNumber = true;
    info.ExtendedMapping = true;
    info.MapMethods = TMapMethods{mmUnderscores};
    info.UseDialect3 = true;
    return info;
}

// Generates and runs a saved migration through the command-line program; returns the run's result.
ProgramResult generateAndRun(TConvertInfo& info, const TempFolder& folder, const std::string& name) {
    const std::string settings = (folder / (name + ".settings.sql")).string();
    const std::string script = (folder / (name + ".sql")).string();
    info.SaveScriptFile(settings);
    ProgramResult generated = runCli({"generate", settings, script}, folder);
    if (generated.status != 0) {
        generated.err = "generate failed: " + generated.err;
        return generated;
    }
    return runCli({"run", script, "--errors", (folder / (name + ".errors.txt")).string()}, folder);
}

std::string errorsOf(const TempFolder& folder, const std::string& name) {
    const auto file = folder / (name + ".errors.txt");
    return std::filesystem::exists(file) ? readTextFile(file.string()) : std::string();
}

// Every row of every table a script file pumps, sorted, for comparing two targets.
std::map<std::string, Rows> allRows(const std::string& scriptFile, const std::string& targetFile) {
    TConvertInfo saved;
    saved.LoadScriptFile(scriptFile);
    TargetReader target(targetFile, 3);
    std::map<std::string, Rows> out;
    for (const auto& pump : sections(saved, "PUMP")) {
        const std::string table = wordAfter(pump.lines, "INSERT INTO ");
        Rows rows = target.rows("SELECT * FROM " + table);
        std::sort(rows.begin(), rows.end());
        out[table] = std::move(rows);
    }
    return out;
}

TEST(ExtendedMapping, NorthwindRunsWithoutAnErrorAndItsRulesHold) {
    if (!std::filesystem::exists(northwindFile())) {
        GTEST_SKIP() << "the Jet fixture " << northwindFile() << " is not on this machine";
    }
    TempFolder folder;
    const std::string jet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + northwindFile();
    const std::string direct = (folder / "direct.fdb").string();
    TConvertInfo info;
    ProgramResult run = generateAndRun(extendedSettings(info, jet, direct), folder, "direct");
    ASSERT_EQ(run.status, 0) << run.out << run.err << errorsOf(folder, "direct");
    EXPECT_EQ(errorsOf(folder, "direct").find("------"), std::string::npos) << errorsOf(folder, "direct");

    {
        TargetReader target(direct, 3);
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'CHECK' AND "
                               "RDB$CONSTRAINT_NAME = 'BIRTHDATECHECK'"),
                  "1");
        const std::string id = target.value("SELECT MIN(EmployeeID) FROM Employees");
        EXPECT_THROW(target.execute("UPDATE Employees SET BirthDate = CURRENT_DATE + 1 WHERE EmployeeID = " + id),
                     Exception);
        EXPECT_THROW(target.execute("INSERT INTO Employees (LastName, FirstName, BirthDate) VALUES ('Future', "
                                    "'Fay', CURRENT_DATE + 365)"),
                     Exception);
        target.execute("INSERT INTO Employees (LastName, FirstName, BirthDate) VALUES ('Past', 'Pat', '1970-01-01')");
    }  // the reader's transaction is rolled back: the target keeps only what the run wrote

    // The same migration as an SQL file, loaded by isql, holds the same values (Booleans are written 'T'/'F').
    TConvertInfo textInfo;
    extendedSettings(textInfo, jet, (folder / "loaded.fdb").string());
    textInfo.OutputType = otText;
    textInfo.OutputFileName = (folder / "northwind-out.sql").string();
    ProgramResult written = generateAndRun(textInfo, folder, "text");
    ASSERT_EQ(written.status, 0) << written.out << written.err << errorsOf(folder, "text");
    TestDatabase loaded(textInfo.IBFileName, 3, "UTF8");
    ProgramResult isql = runProgram({"isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA", "-password", "masterkey",
                                     textInfo.IBFileName, "-i", textInfo.OutputFileName},
                                    folder);
    EXPECT_EQ(isql.err.find("Statement failed"), std::string::npos) << isql.err;

    auto expected = allRows((folder / "direct.sql").string(), direct);
    auto actual = allRows((folder / "text.sql").string(), textInfo.IBFileName);
    ASSERT_EQ(actual.size(), expected.size());
    ASSERT_TRUE(actual.count("Products"));
    for (auto& row : actual["Products"]) {
        for (auto& value : row) {
            value = value == "T" ? "1" : value == "F" ? "0" : value;  // the one Boolean column of the sample
        }
    }
    std::sort(actual["Products"].begin(), actual["Products"].end());
    for (const auto& [table, rows] : expected) {
        EXPECT_TRUE(actual[table] == rows) << "table " << table << " differs";
    }
}

TEST(ExtendedMapping, NorthwindInDialect1RunsWithoutAnErrorAndItsRulesHold) {
    if (!std::filesystem::exists(northwindFile())) {
        GTEST_SKIP() << "the Jet fixture " << northwindFile() << " is not on this machine";
    }
    TempFolder folder;
    TConvertInfo info;
    extendedSettings(info, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + northwindFile(),
                     (folder / "dialect1.fdb").string());
    info.UseDialect3 = false;
    ProgramResult run = generateAndRun(info, folder, "dialect1");
    ASSERT_EQ(run.status, 0) << run.out << run.err << errorsOf(folder, "dialect1");
    TargetReader target(info.IBFileName, 1);
    EXPECT_THROW(target.execute("UPDATE Employees SET BirthDate = CAST('TOMORROW' AS DATE)"), Exception);
    target.execute("UPDATE Employees SET BirthDate = '1970-01-01'");
}

// What a source other than Jet gives the target: 64-bit integers, an auto-numbered key that goes on counting,
// nullable Booleans and decimals kept exactly. The generator starts at the largest key plus one, and a new row
// takes the generator's next value.
void checkNumbersAndBooleans(const std::string& targetFile, const Rows& expected, const std::string& newRowInsert,
                             const std::string& next) {
    TargetReader target(targetFile, 3);
    EXPECT_EQ(target.rows("SELECT id, big, amount, flag FROM ledger ORDER BY id"), expected);
    target.execute(newRowInsert);
    EXPECT_EQ(target.value("SELECT MAX(id) FROM ledger"), next);
}

TEST(ExtendedMapping, SqliteSourceKeepsEveryValueAndItsAutoNumber) {
    TempFolder folder;
    const std::string sourceFile = (folder / "ledger.db").string();
    makeSqlite(sourceFile, R"(
CREATE TABLE ledger (id INTEGER PRIMARY KEY AUTOINCREMENT, big BIGINT, amount NUMERIC(38,10), flag BOOLEAN);
INSERT INTO ledger VALUES (1, 9223372036854775807, '123456789.0123', 1), (2, -9223372036854775808, NULL, NULL),
                          (7, 9007199254740993, '-0.5', 0);
)");
    TConvertInfo info;
    extendedSettings(info, sqliteConnection(sourceFile), (folder / "ledger.fdb").string());
    ProgramResult run = generateAndRun(info, folder, "ledger");
    ASSERT_EQ(run.status, 0) << run.out << run.err << errorsOf(folder, "ledger");
    checkNumbersAndBooleans(info.IBFileName,
                            Rows{{"1", "9223372036854775807", "123456789.0123", "1"},
                                 {"2", "-9223372036854775808", "<null>", "<null>"},
                                 {"7", "9007199254740993", "-0.5", "0"}},
                            "INSERT INTO ledger (big) VALUES (1)", "9");
}

TEST(ExtendedMapping, PostgresSourceKeepsTwentyDigitDecimalsAndSerialKeys) {
    PrivatePostgres pg;
    if (!pg.skipReason().empty()) {
        GTEST_SKIP() << pg.skipReason();
    }
    ASSERT_TRUE(pg.run(R"(
CREATE TABLE ledger (id serial PRIMARY KEY, big bigint, amount numeric(38,10), flag boolean, clock time);
INSERT INTO ledger (big, amount, flag, clock) VALUES
  (9223372036854775807, 12345678901234567890.1234567890, true, '17:40:00.25'),
  (-9223372036854775808, NULL, NULL, NULL),
  (42, -98765432109876543210.0000000001, false, '00:00:00');
CREATE TABLE counters (n bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, plain numeric);
INSERT INTO counters (plain) VALUES (1e30), (0.000000000000000000001);
)"));
    TempFolder folder;
    TConvertInfo info;
    extendedSettings(info, pg.connection(), (folder / "pg.fdb").string());
    ProgramResult run = generateAndRun(info, folder, "pg");
    ASSERT_EQ(run.status, 0) << run.out << run.err << errorsOf(folder, "pg");
    checkNumbersAndBooleans(info.IBFileName,
                            Rows{{"1", "9223372036854775807", "12345678901234567890.1234567890", "1"},
                                 {"2", "-9223372036854775808", "<null>", "<null>"},
                                 {"3", "42", "-98765432109876543210.0000000001", "0"}},
                            "INSERT INTO ledger (big) VALUES (1)", "5");
    TargetReader target(info.IBFileName, 3);
    EXPECT_EQ(target.rows("SELECT clock FROM ledger ORDER BY id"), (Rows{{"17:40:00.2500"}, {"<null>"}, {"00:00:00"}}));
    EXPECT_EQ(target.rows("SELECT n, plain FROM counters ORDER BY n"),
              (Rows{{"1", "1000000000000000000000000000000"}, {"2", "0.000000000000000000001"}}));
    target.execute("INSERT INTO counters (plain) VALUES ('7')");
    EXPECT_EQ(target.value("SELECT MAX(n) FROM counters"), "4");
}

TEST(ExtendedMapping, MariaDbSourceKeepsUnsignedIntegersAndAutoIncrementKeys) {
    PrivateMariaDb maria;
    if (!maria.skipReason().empty()) {
        GTEST_SKIP() << maria.skipReason();
    }
    ASSERT_TRUE(maria.run(R"(
CREATE DATABASE shop;
CREATE TABLE shop.ledger (id INT AUTO_INCREMENT PRIMARY KEY, big BIGINT UNSIGNED, small SMALLINT UNSIGNED,
                          amount DECIMAL(38,10), flag BOOLEAN, raw VARBINARY(8));
INSERT INTO shop.ledger VALUES (1, 18446744073709551615, 65535, 12345678901234567890.1234567890, 1, X'00FF'),
                               (5, NULL, 0, NULL, NULL, NULL);
)"));
    TempFolder folder;
    TConvertInfo info;
    extendedSettings(info, maria.connection("shop"), (folder / "maria.fdb").string());
    ProgramResult run = generateAndRun(info, folder, "maria");
    ASSERT_EQ(run.status, 0) << run.out << run.err << errorsOf(folder, "maria");
    TargetReader target(info.IBFileName, 3);
    EXPECT_EQ(
        target.rows("SELECT id, big, small, amount, flag, raw FROM ledger ORDER BY id"),
        (Rows{{"1", "18446744073709551615", "65535", "12345678901234567890.1234567890", "1", std::string("\0\xff", 2)},
              {"5", "<null>", "0", "<null>", "<null>", "<null>"}}));
    target.execute("INSERT INTO ledger (small) VALUES (1)");
    EXPECT_EQ(target.value("SELECT MAX(id) FROM ledger"), "7");
}

TEST(ExtendedMapping, ATableListWithAMistypedNameStopsGeneration) {
    TempFolder folder;
    const std::string sourceFile = (folder / "shop.db").string();
    makeSqlite(sourceFile, "CREATE TABLE customers (id INTEGER PRIMARY KEY);");
    TConvertInfo info;
    extendedSettings(info, sqliteConnection(sourceFile), (folder / "shop.fdb").string());
    info.RestrictToTables = {"customers", "custmers"};
    ProgramResult run = generateAndRun(info, folder, "shop");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("custmers"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(info.IBFileName));
}

}  // namespace
