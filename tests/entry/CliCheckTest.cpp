// tessel-cli check: its exit statuses (nothing to fail, something will fail, a file it cannot read), its JSON,
// and init printing the same findings, over real SQLite files.

#include <gtest/gtest.h>

#include <sstream>

#include "EntryTestSupport.h"
#include "core/Strings.h"
#include "entry/CliCommands.h"

using namespace tessel;
using namespace tessel::test;

namespace {

class CliCheck : public ::testing::Test {
  protected:
    // A script file for a SQLite source made from sql; init's output kept.
    std::string initScript(const std::string& name, const std::string& sql) {
        const auto db = m_folder / (name + ".db");
        makeSqliteDatabase(db, sql);
        const auto script = (m_folder / (name + ".tessel.sql")).string();
        m_init =
            runCli({"init", "-q", "--sqlite", db.string(), "--target", (m_folder / (name + ".fdb")).string(), script});
        EXPECT_EQ(m_init.status, cli::kExitOk) << m_init.err;
        return script;
    }

    TempFolder m_folder;
    ScopedEnvironment m_config{"XDG_CONFIG_HOME", (m_folder / "config").string()};
    CliResult m_init{};
};

}  // namespace

TEST_F(CliCheck, ExitsOneWhenSomethingWillFailAndZeroWithWarningsOnly) {
    // A text column with a unique key becomes a BLOB, which the engine cannot index.
    const std::string failing = initScript("codes",
                                           "CREATE TABLE parts (id INTEGER PRIMARY KEY, code TEXT UNIQUE);"
                                           "INSERT INTO parts VALUES (1, 'A-1');");
    EXPECT_NE(m_init.out.find("Check before the first run"), std::string::npos) << m_init.out;
    EXPECT_NE(m_init.out.find("parts.code"), std::string::npos) << m_init.out;
    auto check = runCli({"check", "-q", failing});
    EXPECT_EQ(check.status, cli::kExitFailed) << check.out << check.err;
    EXPECT_NE(check.out.find("error    parts.code: the unique index"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("1 error"), std::string::npos) << check.out;
    EXPECT_TRUE(check.err.empty()) << check.err;

    auto json = runCli({"check", "--json", "-q", failing});
    EXPECT_EQ(json.status, cli::kExitFailed);
    EXPECT_EQ(json.out.rfind(R"({"errors":1,"warnings":0,"findings":[{"severity":"error","table":"parts",)", 0), 0u)
        << json.out;

    // A renamed column only warns; --set reaches the settings the check reads (dialect 1 makes a double of a
    // wide number).
    const std::string warning =
        initScript("names", "CREATE TABLE sales (\"Sale Id\" INTEGER PRIMARY KEY, amount DECIMAL(18, 2));");
    check = runCli({"check", "-q", warning});
    EXPECT_EQ(check.status, cli::kExitOk) << check.out << check.err;
    EXPECT_NE(check.out.find("warning  sales.Sale Id: column name Sale Id -> Sale_Id"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("dialect 1"), std::string::npos) << check.out;
    check = runCli({"check", "-q", "--set", "UseDialect3=False", warning});
    EXPECT_EQ(check.status, cli::kExitOk) << check.out << check.err;
    EXPECT_NE(check.out.find("dialect 1"), std::string::npos) << check.out;
}

TEST_F(CliCheck, ExitsTwoForAFileItCannotReadOrWrongArguments) {
    auto missing = runCli({"check", (m_folder / "missing.tessel.sql").string()});
    EXPECT_EQ(missing.status, cli::kExitUsage);
    EXPECT_NE(missing.err.find("missing.tessel.sql"), std::string::npos) << missing.err;

    writeFile(m_folder / "broken.tessel.sql", "not a script file\r\n");
    EXPECT_EQ(runCli({"check", (m_folder / "broken.tessel.sql").string()}).status, cli::kExitUsage);
    EXPECT_EQ(runCli({"check"}).status, cli::kExitUsage);
    EXPECT_EQ(runCli({"check", "--frobnicate", "x"}).status, cli::kExitUsage);
    auto help = runCli({"check", "--help"});
    EXPECT_EQ(help.status, cli::kExitOk);
    EXPECT_NE(help.out.find("--scan"), std::string::npos);
    EXPECT_NE(runCli({"--help"}).out.find("check SCRIPT"), std::string::npos);
}
