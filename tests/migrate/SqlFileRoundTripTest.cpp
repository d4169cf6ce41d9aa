// The SQL file against the database output, end to end: a source migrated both ways, the file loaded by isql
// alone (it creates its own database) and every table of both targets compared row for row. No value differs
// (Booleans aside: 'T'/'F' in the file, 1/0 from the database run), and the counts the file run reported are what
// the load left.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "IsqlRun.h"
#include "MigrateTestUtil.h"
#include "SqlFileLoad.h"
#include "core/TextFile.h"
#include "entry/CliInit.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

struct Outputs {
    TMigrationOutcome direct;
    TMigrationOutcome file;
    std::string isqlOutput;
};

// Migrates the source into a database and into an SQL file with the same scripts, loads the file with isql
// and compares both targets; the outcomes are returned for the caller's own checks.
Outputs migrateBothWays(const std::string& connection, int dialect) {
    Outputs result;
    Migration direct(dialect);
    direct.info.SourceConnectionString = connection;
    direct.info.CharSet = "UTF8";
    direct.info.ExtendedMapping = true;
    direct.info.MigrateAutoNumber = true;
    direct.info.GenerateScripts();
    EXPECT_EQ(direct.run(), "");
    result.direct = direct.outcome;
    const std::string scriptFile = direct.folder.file("migration.tsl");
    direct.info.SaveScriptFile(scriptFile);

    Migration text(dialect);
    text.info.LoadScriptFile(scriptFile);
    text.writeSqlFile("out.sql");
    text.info.CreateDatabase = true;
    text.info.IBFileName = text.folder.file("loaded.fdb");
    EXPECT_EQ(text.run(), "");
    result.file = text.outcome;
    result.isqlOutput = runIsql("", text.info.OutputFileName);

    expectSameTargets(direct.info.IBFileName, text.info.IBFileName, dialect);
    // What the file run counted as written is what the load left, table by table.
    const TargetTables loaded = readTargetTables(text.info.IBFileName, dialect);
    for (const TTableResult& table : text.outcome.tables) {
        const Rows* rows = findTargetTable(loaded, table.targetTable);
        if (rows == nullptr) {
            ADD_FAILURE() << "no table " << table.targetTable << " after the load";
            continue;
        }
        EXPECT_EQ(static_cast<int64_t>(rows->size()), table.rowsWritten) << table.targetTable;
    }
    return result;
}

int64_t failedRows(const TMigrationOutcome& outcome) {
    int64_t failed = 0;
    for (const auto& t : outcome.tables) {
        failed += t.rowsFailed;
    }
    return failed;
}

}  // namespace

// A text folder with the values a careless writer loses: doubles the engine's parser misreads, -0, a currency
// value a dialect-1 double cannot keep (failing its row in both outputs alike), a value that does not convert,
// quotes, CR and non-ASCII text.
TEST(SqlFileRoundTrip, TextFolderLoadsAsTheDatabaseRunStores) {
    TempFolder folder;
    const std::filesystem::path data = folder / "export";
    std::filesystem::create_directory(data);
    std::ofstream(data / "Schema.ini", std::ios::binary)
        << "[werte.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\nCharacterSet=65001\r\n"
           "Col1=Nr Integer\r\nCol2=Wert Double\r\nCol3=Betrag Currency\r\nCol4=Klein Single\r\nCol5=Name Char Width "
           "40\r\n";
    std::ofstream(data / "werte.csv", std::ios::binary)
        << "Nr,Wert,Betrag,Klein,Name\r\n"
           "1,1e-300,922337203685477.5807,3.4028234663852886e38,\"O'Brien, \"\"Grüße\"\"\"\r\n"
           "2,2.2250738585072014e-308,12.5,1.17549435e-38,semi;colon\r\n"
           "3,5e-324,-900719925474.0992,1.4e-45,x\r\n"
           "4,-0,0.0001,-0,\r\n"
           "5,1e-292,1,0.1,^ SET TERM\r\n"
           "6,x3,1,1,bad\r\n"
           "7,1.7976931348623157e308,-922337203685477.5808,-3.4028234663852886e38,last\r\n";
    const std::string connection = cli::textFolderConnection(data.string(), ".csv");
    for (int dialect : {1, 3}) {
        SCOPED_TRACE("dialect " + std::to_string(dialect));
        const Outputs outputs = migrateBothWays(connection, dialect);
        // Row 6 does not convert; in dialect 1 rows 1 and 7 hold currency values a double does not keep.
        EXPECT_EQ(failedRows(outputs.direct), dialect == 1 ? 3 : 1);
        EXPECT_EQ(failedRows(outputs.file), failedRows(outputs.direct));
        EXPECT_EQ(outputs.isqlOutput, "");
        if (dialect == 1) {
            // The same words from both outputs.
            const std::string message =
                "The value 922337203685477.5807 of column Betrag has more digits than the column keeps";
            EXPECT_NE(join(outputs.direct.reportLines(), "\n").find(message), std::string::npos)
                << join(outputs.direct.reportLines(), "\n");
            EXPECT_NE(join(outputs.file.reportLines(), "\n").find(message), std::string::npos);
        }
    }
}

TEST(SqlFileRoundTrip, NorthwindLoadsAsTheDatabaseRunStores) {
    const std::filesystem::path northwind = std::filesystem::path(TESSEL_FIXTURE_DIR) / "northwind.mdb";
    if (!std::filesystem::exists(northwind)) {
        GTEST_SKIP() << "the Jet fixture " << northwind << " is not on this machine";
    }
    const Outputs outputs = migrateBothWays(cli::accessConnection(northwind.string()), 3);
    EXPECT_EQ(failedRows(outputs.file), failedRows(outputs.direct));
    int64_t written = 0;
    for (const auto& t : outputs.file.tables) {
        written += t.rowsWritten;
    }
    EXPECT_GT(written, 3000);  // the whole of Northwind, not an empty pair of targets
}
