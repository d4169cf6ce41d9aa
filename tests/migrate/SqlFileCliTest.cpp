// The SQL-file options of tessel-cli: init keeps "-" and --create-database in the script file, refuses
// --create-database without a target, and run sends its summary to standard error when the SQL goes to standard
// output, and refuses to write the SQL file over its own script file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "convert/ConvertInfoUnit.h"
#include "core/TextFile.h"
#include "entry/CliInit.h"
#include "entry/CliRun.h"
#include "support/TempFolder.h"

using namespace tessel;
using namespace tessel::testing;

TEST(SqlFileCli, InitKeepsTheOptionsAndRunWritesStandardOutput) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "data");
    std::ofstream(folder / "data" / "t.csv", std::ios::binary) << "id,name\r\n1,it's\r\n";
    const std::string script = folder.file("m.tsl");
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(cli::initCommand({"--text-folder", folder.file("data"), "--output-sql", "-", "--target",
                                folder.file("made.fdb"), "--create-database", "-q", script},
                               in, out, err),
              0)
        << err.str();
    TConvertInfo saved;
    saved.LoadScriptFile(script);
    EXPECT_EQ(saved.OutputType, otText);
    EXPECT_EQ(saved.OutputFileName, "-");
    EXPECT_TRUE(saved.CreateDatabase);
    EXPECT_EQ(saved.IBFileName, folder.file("made.fdb"));

    // Standard output goes to a file for the run: it holds the SQL and nothing else.
    const std::string captured = folder.file("stdout.sql");
    std::fflush(stdout);
    const int kept = ::dup(STDOUT_FILENO);
    ASSERT_GE(kept, 0);
    ASSERT_NE(std::freopen(captured.c_str(), "w", stdout), nullptr);
    std::ostringstream runOut;
    std::ostringstream runErr;
    const int status = cli::runCommand({script, "--progress", "lines"}, in, runOut, runErr);
    std::fflush(stdout);
    ::dup2(kept, STDOUT_FILENO);
    ::close(kept);
    EXPECT_EQ(status, 0) << runErr.str();
    EXPECT_EQ(runOut.str(), "");
    EXPECT_NE(runErr.str().find("No errors."), std::string::npos) << runErr.str();
    const std::string sql = readTextFile(captured);
    EXPECT_EQ(sql.rfind("-- Makes the target database", 0), 0u) << sql.substr(0, 200);
    EXPECT_NE(sql.find("'it''s'"), std::string::npos) << sql;
    EXPECT_FALSE(std::filesystem::exists(folder / "-"));

    err.str("");
    EXPECT_EQ(cli::initCommand({"--text-folder", folder.file("data"), "--output-sql", "x.sql", "--create-database",
                                folder.file("n.tsl")},
                               in, out, err),
              2);
    EXPECT_NE(err.str().find("--create-database belongs to --output-sql and needs --target"), std::string::npos)
        << err.str();
}
