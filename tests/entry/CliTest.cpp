// tessel-cli: argument handling, and its commands against a real SQLite file through the SQLite3 ODBC driver.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ChildProcess.h"
#include "EntryTestSupport.h"
#include "convert/ConvertInfoUnit.h"
#include "entry/CliCommands.h"
#include "entry/CliSupport.h"

using namespace tessel;
using namespace tessel::test;
namespace fs = std::filesystem;

namespace {

// Three tables and objects whose column counts the tables test expects: customers has 3, orders
// has 4 and the view city_customers has 2, with non-ASCII text in the one inserted row.
const char* kShop = R"(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, city VARCHAR(30));
CREATE TABLE orders (order_no INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), note TEXT,
                     qty SMALLINT);
CREATE VIEW city_customers AS SELECT id, city FROM customers;
INSERT INTO customers VALUES (1, 'Müller', 'Köln');
)";

// Keeps the credential store of in-process saves inside a temporary folder.
class CliWithPrivateStore : public ::testing::Test {
  protected:
    // Declared before m_config so the folder exists when the environment value is built from its
    // path, and is destroyed only after the old XDG_CONFIG_HOME has been put back.
    TempFolder m_folder;
    ScopedEnvironment m_config{"XDG_CONFIG_HOME", (m_folder / "config").string()};
};

}  // namespace

TEST(Cli, ArgumentsAndHelp) {
    // One row per command line: outHas and errHas are substrings the stream must contain, and
    // nullptr demands that stream stay empty.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outHas;  // nullptr: out is empty
        const char* errHas;  // nullptr: err is empty
    };
    const std::vector<Case> cases = {
        {{}, cli::kExitUsage, nullptr, "Usage: tessel-cli"},
        {{"--help"}, cli::kExitOk, "Usage: tessel-cli", nullptr},
        {{"-h"}, cli::kExitOk, "tables [CONNECTION", nullptr},
        {{"tables", "--help"}, cli::kExitOk, "Usage: tessel-cli", nullptr},
        {{"frobnicate"}, cli::kExitUsage, nullptr, "unknown command \"frobnicate\""},
        {{"generate", "only-one"}, cli::kExitUsage, nullptr, "generate takes two arguments"},
        {{"tables"}, cli::kExitUsage, nullptr, "tables takes one source"},
        {{"tables", "a", "b"}, cli::kExitUsage, nullptr, "tables takes one source"},
    };
    for (const auto& c : cases) {
        // Names the argument list in any failure, since all rows share the same EXPECT lines.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = runCli(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.outHas) {
            EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
        if (c.errHas) {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(Cli, RealProgramShowsHelp) {
    TempFolder tmp;
    // Starts the built program as a child, with its config and home kept in the temporary folder
    // and that folder as working directory, to check that the real binary's help names the
    // generate command.
    auto r = runChild(programFolder() / "tessel-cli", {"--help"}, privateEnvironment(tmp.path()), tmp.path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.out.find("generate SETTINGS OUT"), std::string::npos) << r.out;
}

TEST(Cli, TablesListsNameTypeAndColumnCount) {
    TempFolder tmp;
    auto db = tmp / "shop.db";
    makeSqliteDatabase(db, kShop);
    // Each object appears as a line "name<TAB>TYPE<TAB>column count<LF>", e.g.
    // "orders\tTABLE\t4\n".
    auto byArgument = runCli({"tables", sqliteConnection(db)});
    ASSERT_EQ(byArgument.status, cli::kExitOk) << byArgument.err;
    EXPECT_NE(byArgument.out.find("customers\tTABLE\t3\n"), std::string::npos) << byArgument.out;
    EXPECT_NE(byArgument.out.find("orders\tTABLE\t4\n"), std::string::npos) << byArgument.out;
    EXPECT_NE(byArgument.out.find("city_customers\tVIEW\t2\n"), std::string::npos) << byArgument.out;
    // The same through standard input, a password entry included.
    auto byInput = runCli({"tables", "-"}, sqliteConnection(db) + ";Password=unused\r\n");
    // "-" reads the connection string from standard input; the trailing CR LF and the extra
    // Password entry must not change the listing by a single byte.
    EXPECT_EQ(byInput.status, cli::kExitOk) << byInput.err;
    EXPECT_EQ(byInput.out, byArgument.out);
}

TEST(Cli, TablesOfAMissingSourceFailsNamingIt) {
    TempFolder tmp;
    auto missing = (tmp / "nowhere.mdb").string();
    // The Jet provider points at a file that does not exist; the failure must print nothing on
    // standard output and put the file name on standard error.
    auto r = runCli({"tables", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + missing});
    EXPECT_EQ(r.status, cli::kExitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("nowhere.mdb"), std::string::npos) << r.err;
}

TEST_F(CliWithPrivateStore, GenerateSavesFreshScriptsWithoutClearPasswords) {
    auto db = m_folder / "shop.db";
    makeSqliteDatabase(db, kShop);
    auto settings = m_folder / "settings.sql";
    {
        // The settings hold both passwords in memory and one script that generation must throw
        // away.
        TConvertInfo info;
        info.SourceConnectionString = sqliteConnection(db) + ";Password=Src-Secret-42";
        info.IBFileName = (m_folder / "shop.fdb").string();
        info.IBUserName = "SYSDBA";
        info.IBPassword = "Target-Secret-17";
        info.MapMethods = {mmUnderscores};
        info.AddScript("TABLE: STALE", "CREATE TABLE STALE (X INTEGER)");
        info.SaveScriptFile(settings.string());
    }
    auto out = m_folder / "out.sql";
    // Runs in-process, so the fixture's XDG_CONFIG_HOME applies to any credential-store access.
    auto r = runCli({"generate", settings.string(), out.string()});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
    // The two progress lines must arrive on standard error in this order, directly after each
    // other.
    EXPECT_NE(r.err.find("Connecting to source...\nGenerating UDF scripts..."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Scripts generated.\n"), std::string::npos) << r.err;

    TConvertInfo loaded;
    loaded.LoadScriptFile(out.string());
    std::vector<std::string> tags;
    for (const auto& s : loaded.Scripts()) {
        tags.push_back(s.tag);
    }
    EXPECT_NE(std::find(tags.begin(), tags.end(), "PUMP: (customers)"), tags.end()) << ::testing::PrintToString(tags);
    EXPECT_NE(std::find(tags.begin(), tags.end(), "PUMP: (orders)"), tags.end());
    EXPECT_EQ(std::find(tags.begin(), tags.end(), "TABLE: STALE"), tags.end()) << "the old scripts are replaced";
    // Loading hands back both passwords, yet the byte check below shows that neither file holds
    // them in clear.
    EXPECT_EQ(loaded.IBPassword, "Target-Secret-17");
    EXPECT_NE(loaded.SourceConnectionString.find("Password=Src-Secret-42"), std::string::npos);

    // Both the generated output and the original settings file are searched, since either could
    // have received the clear passwords.
    std::string bytes = fileBytes(out) + fileBytes(settings);
    EXPECT_EQ(bytes.find("Src-Secret-42"), std::string::npos);
    EXPECT_EQ(bytes.find("Target-Secret-17"), std::string::npos);
}

// A target or user given with --set for one run is logged into with the password stored for it, not with the
// password of the target the file names.
TEST_F(CliWithPrivateStore, SetTargetUsesThePasswordStoredForIt) {
    auto settings = m_folder / "settings.sql";
    const std::string first = (m_folder / "first.fdb").string();
    const std::string second = (m_folder / "second.fdb").string();
    {
        TConvertInfo info;
        info.IBFileName = first;
        info.IBUserName = "SYSDBA";
        info.IBPassword = "First-Secret";
        info.SaveScriptFile(settings.string());
    }
    // Stores a password for the pair (second, MIGRATOR) via standard input; the settings file
    // names neither of them.
    auto stored = runCli({"password", "--target", second, "--user", "MIGRATOR"}, "Second-Secret\n");
    ASSERT_EQ(stored.status, cli::kExitOk) << stored.err;
    struct Case {
        std::vector<std::string> sets;
        const char* password;
    };
    // The first row keeps the file's own target and user, so its own password must stay.
    const Case cases[] = {
        {{}, "First-Secret"},
        {{"IBFileName=" + second, "IBUserName=MIGRATOR"}, "Second-Secret"},
        // No password stored for this pair: the file's own stays, and the engine says whether it fits.
        {{"IBFileName=" + second}, "First-Secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sets));
        TConvertInfo info;
        std::istringstream in;
        // The sets are applied as overrides while the file is read; each row uses an empty input
        // stream.
        cli::loadScriptFile(info, settings.string(), c.sets, false, in);
        EXPECT_EQ(info.IBPassword, c.password);
    }
}

TEST_F(CliWithPrivateStore, GenerateFailureExitsNonZeroAndNamesTheCause) {
    auto settings = m_folder / "settings.sql";
    // No settings file exists yet, so the first run must fail while reading and quote the path.
    auto r = runCli({"generate", settings.string(), (m_folder / "out.sql").string()});
    EXPECT_EQ(r.status, cli::kExitFailed);
    EXPECT_NE(r.err.find("failed reading \"" + settings.string() + "\""), std::string::npos) << r.err;

    // A column type the target has no type for ends generation; the message names the column and table.
    auto db = m_folder / "odd.db";
    // A VARBINARY(16) column is the type with no target counterpart here.
    makeSqliteDatabase(db, "CREATE TABLE gauges (id INTEGER PRIMARY KEY, meter_value VARBINARY(16));");
    {
        TConvertInfo info;
        info.SourceConnectionString = sqliteConnection(db);
        info.MapMethods = {mmUnderscores};
        info.SaveScriptFile(settings.string());
    }
    r = runCli({"generate", settings.string(), (m_folder / "out.sql").string()});
    EXPECT_EQ(r.status, cli::kExitFailed);
    EXPECT_NE(r.err.find("failed generating the scripts"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("meter_value"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gauges"), std::string::npos) << r.err;
    // A failed generation must leave no output file behind.
    EXPECT_FALSE(fs::exists(m_folder / "out.sql"));
}

TEST(Cli, TablesOfTheNorthwindFile) {
    // The fixture folder is fixed at build time; without the file the test is skipped rather than
    // failed.
    fs::path mdb = fs::path(TESSEL_FIXTURE_DIR) / "northwind.mdb";
    if (!fs::exists(mdb)) {
        GTEST_SKIP() << "fixture " << mdb << " is absent";
    }
    auto r = runCli({"tables", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb.string()});
    EXPECT_EQ(r.status, cli::kExitOk) << r.err;
    for (const char* table :
         {"Categories", "Customers", "Employees", "Order Details", "Products", "Shippers", "Suppliers", "Umsätze"}) {
        auto at = r.out.find(std::string("\n") + table + "\tTABLE\t");
        ASSERT_NE(at, std::string::npos) << table << "\n" << r.out;
        // The column count starts 8 characters past the table name plus at: 1 for the leading
        // newline and 7 for "\tTABLE\t". For "Shippers" that is at + 8 + 8; atoi then reads the
        // digits up to the next tab or newline.
        EXPECT_GT(std::atoi(r.out.c_str() + at + std::strlen(table) + 8), 0) << table << "\n" << r.out;
    }
    // Orders alone is checked for an exact count of 14 columns.
    EXPECT_NE(r.out.find("\nOrders\tTABLE\t14\n"), std::string::npos) << r.out;
}
