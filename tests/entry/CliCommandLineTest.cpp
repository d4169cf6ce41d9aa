// tessel-cli's command line as its table declares it: each command's help, values refused by flags, "--", bundled
// short options, suggestions, JSON documents, -q, tables' source options, password list and remove, run --set of a
// setting that shapes the scripts, the manual page and the bash completion built from the table, and the README's
// crontab line run as cron runs it. Every case runs the real program as a child process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChildProcess.h"
#include "EntryTestSupport.h"
#include "core/Strings.h"
#include "entry/CliOptions.h"
#include "entry/CliSupport.h"
#include "support/TargetRows.h"

using namespace tessel;
using namespace tessel::test;
namespace fs = std::filesystem;

namespace {

const char* kShop = R"(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL);
CREATE TABLE "order lines" (line_no INTEGER PRIMARY KEY, customer_id INTEGER, qty SMALLINT);
INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bob');
INSERT INTO "order lines" VALUES (10, 1, 5), (11, 2, 7), (12, 2, 1);
)";

class CliCommandLine : public ::testing::Test {
  protected:
    void SetUp() override { makeSqliteDatabase(m_folder / "shop.db", kShop); }

    ChildResult cli(const std::vector<std::string>& args, const std::string& input = "") {
        auto r = runChild(programFolder() / "tessel-cli", args, privateEnvironment(m_folder.path()), m_folder.path(),
                          ChildInteraction{input, {}, 0}, 120);
        EXPECT_FALSE(r.timedOut) << ::testing::PrintToString(args) << "\n" << r.err;
        return r;
    }
    void init(const std::string& script, const std::string& target) {
        auto r = cli({"init", "-q", "--sqlite", "shop.db", "--target", target, script});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
    }
    // A Python expression over the JSON document `d`, as python3's own parser reads it; a second document in
    // the text fails the parse ("Extra data").
    std::string fromJson(const std::string& json, const std::string& expression) {
        writeFile(m_folder / "document.json", json);
        auto r = runChild(
            "/usr/bin/python3",
            {"-c", "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); print(" + expression + ")",
             (m_folder / "document.json").string()},
            {}, m_folder.path());
        EXPECT_EQ(r.exitStatus, 0) << r.err << "\n" << json;
        return trim(r.out);
    }
    tessel::testing::Rows rows(const std::string& target, const std::string& sql) {
        return tessel::testing::readRows((m_folder / target).string(), 3, sql);
    }
    std::string tableCount(const std::string& target, const std::string& table) {
        return rows(target, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + table + "'").at(0).at(0);
    }

    TempFolder m_folder;
};

fs::path documentsFolder() {
    return programFolder().parent_path() / "share" / "tessel-cli";
}

}  // namespace

TEST_F(CliCommandLine, ArgumentsAsTheTableDeclaresThem) {
    init("shop.tessel.sql", "shop.fdb");
    const std::string savedScript = fileBytes(m_folder / "shop.tessel.sql");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<const char*> outHas;
        std::vector<const char*> errHas;
    };
    const std::vector<Case> cases = {
        // Each command's own help, also through "help COMMAND".
        {{"generate", "--help"}, 0, {"Usage: tessel-cli generate SETTINGS OUT", "--set KEY=VALUE"}, {}},
        {{"tables", "--help"}, 0, {"Usage: tessel-cli tables", "--access FILE", "--json"}, {}},
        {{"password", "-h"}, 0, {"Usage: tessel-cli password [store|list|remove]", "--target PATH"}, {}},
        {{"help", "run"}, 0, {"Usage: tessel-cli run SCRIPT", "--progress MODE", "Exit status: 0 when"}, {}},
        {{"init", "--help"}, 0, {"host:/path", "host/port:/path", "Source (one of):"}, {}},
        {{"help", "nothing"}, 2, {}, {"no command \"nothing\""}},
        {{"run", "-qh", "shop.tessel.sql"}, 0, {"Usage: tessel-cli run SCRIPT"}, {}},
        {{"check", "-qh", "shop.tessel.sql"}, 0, {"Usage: tessel-cli check SCRIPT"}, {}},
        // A flag refuses a value: never acted on as the flag.
        {{"run", "shop.tessel.sql", "--replace=no"}, 2, {}, {"--replace is a flag and takes no value"}},
        {{"run", "--replace=false", "shop.tessel.sql"}, 2, {}, {"--replace is a flag and takes no value"}},
        {{"init", "--force=no", "--sqlite", "shop.db", "--target", "x.fdb", "shop.tessel.sql"},
         2,
         {},
         {"--force is a flag and takes no value"}},
        // Suggestions for a misspelled option or command.
        {{"run", "--replce", "shop.tessel.sql"}, 2, {}, {"unknown option \"--replce\"; did you mean --replace?"}},
        {{"verify", "--max-rws", "3", "shop.tessel.sql"}, 2, {}, {"did you mean --max-rows?"}},
        {{"init", "--acess", "shop.db", "x.tessel.sql"}, 2, {}, {"did you mean --access?"}},
        {{"rn", "shop.tessel.sql"}, 2, {}, {"unknown command \"rn\"; did you mean run?"}},
        // Short flags bundle: both letters of -qv are read (and then refused together).
        {{"run", "-qv", "shop.tessel.sql"}, 2, {}, {"-q and -v exclude each other"}},
        {{"run", "-qx", "shop.tessel.sql"}, 2, {}, {"unknown option \"-x\""}},
        // "--" ends the options: what follows is a file name, even one that starts with "-".
        {{"run", "-odd.tessel.sql"}, 2, {}, {"unknown option \"-odd.tessel.sql\""}},
        {{"run", "--", "-odd.tessel.sql"}, 1, {}, {"Cannot open file \"-odd.tessel.sql\""}},
        // Values of a choice and of an integer are checked by the table.
        {{"run", "--progress=fast", "shop.tessel.sql"}, 2, {}, {"--progress takes auto, lines or terminal"}},
        {{"verify", "--max-rows", "-1", "shop.tessel.sql"}, 2, {}, {"--max-rows takes a whole number from 0 to"}},
        {{"init", "--dialect", "2", "--sqlite", "shop.db", "x.tessel.sql"}, 2, {}, {"--dialect takes 1 or 3"}},
        {{"run", "--errors"}, 2, {}, {"--errors needs a value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = cli(c.args);
        EXPECT_EQ(r.exitStatus, c.status) << r.out << r.err;
        for (const char* text : c.outHas) {
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        }
        for (const char* text : c.errHas) {
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
        }
    }
    // None of the refused command lines ran or replaced anything.
    EXPECT_FALSE(fs::exists(m_folder / "shop.fdb"));
    EXPECT_FALSE(fs::exists(m_folder / "x.tessel.sql"));
    EXPECT_EQ(fileBytes(m_folder / "shop.tessel.sql"), savedScript);
}

TEST_F(CliCommandLine, QuietIsSilentOnSuccessAndASuccessfulRunRemovesAStaleReport) {
    auto initQuiet = cli({"init", "-q", "--sqlite", "shop.db", "--target", "shop.fdb", "shop.tessel.sql"});
    EXPECT_EQ(initQuiet.exitStatus, 0);
    EXPECT_EQ(initQuiet.out + initQuiet.err, "");
    auto generated = cli({"generate", "-q", "shop.tessel.sql", "again.tessel.sql"});
    EXPECT_EQ(generated.exitStatus, 0);
    EXPECT_EQ(generated.out + generated.err, "");

    // A name longer than its column fails a row: the run reports it and is not silent.
    const auto sqlite = [this](const std::string& sql) {
        const std::string command = "sqlite3 '" + (m_folder / "shop.db").string() + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    sqlite("INSERT INTO customers VALUES (3, '" + std::string(30, 'x') + "')");
    auto failing = cli({"run", "-q", "shop.tessel.sql"});
    EXPECT_EQ(failing.exitStatus, 1);
    EXPECT_NE(failing.out.find("1 error reported in shop.tessel_errors.txt"), std::string::npos) << failing.out;
    ASSERT_TRUE(fs::exists(m_folder / "shop.tessel_errors.txt"));

    sqlite("DELETE FROM customers WHERE id = 3");
    auto quiet = cli({"run", "-q", "--replace", "shop.tessel.sql", "--verify"});
    EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_FALSE(fs::exists(m_folder / "shop.tessel_errors.txt"));
    EXPECT_EQ(rows("shop.fdb", "SELECT COUNT(*) FROM customers"), (tessel::testing::Rows{{"2"}}));
}

TEST_F(CliCommandLine, OneJsonDocumentPerInvocationWithTheSameTableNames) {
    auto init = cli({"init", "--json", "--sqlite", "shop.db", "--target", "shop.fdb", "shop.tessel.sql"});
    ASSERT_EQ(init.exitStatus, 0) << init.err;
    EXPECT_EQ(
        fromJson(init.out, "d['status'], d['check']['errors'], [(t['source'], t['target']) for t in d['tables']]"),
        "saved 0 [('customers', 'CUSTOMERS'), ('order lines', 'ORDER_LINES')]");

    // run --json --verify: one document, the verification inside it, the same names in both.
    auto run = cli({"run", "--json", "--verify", "shop.tessel.sql"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(fromJson(run.out, "d['status'], d['exitStatus'], d['verification']['ok']"), "completed 0 True");
    EXPECT_EQ(fromJson(run.out, "sorted((t['source'], t['target']) for t in d['tables'])"),
              "[('customers', 'CUSTOMERS'), ('order lines', 'ORDER_LINES')]");
    EXPECT_EQ(fromJson(run.out, "sorted((t['source'], t['target']) for t in d['verification']['tables'])"),
              "[('customers', 'CUSTOMERS'), ('order lines', 'ORDER_LINES')]");

    auto tables = cli({"tables", "--json", "shop.db"});
    EXPECT_EQ(tables.exitStatus, 0) << tables.err;
    EXPECT_EQ(fromJson(tables.out, "[(t['source'], t['target'], t['columns']) for t in d['tables']]"),
              "[('customers', 'CUSTOMERS', 2), ('order lines', 'ORDER_LINES', 3)]");

    // Every failure answers in JSON, with the exit status it always had.
    ASSERT_EQ(cli({"init", "-q", "--sqlite", "shop.db", "--target", "none.fdb", "none.tessel.sql"}).exitStatus, 0);
    struct Failure {
        std::vector<std::string> args;
        int status;
        const char* kind;
    };
    const std::vector<Failure> failures = {
        {{"verify", "--json", "missing.tessel.sql"}, 1, "Exception"},
        {{"verify", "--json", "none.tessel.sql"}, 1, "Exception"},  // no target to compare with
        {{"check", "--json", "missing.tessel.sql"}, 2, "Exception"},
        {{"run", "--json", "--bogus", "shop.tessel.sql"}, 2, "UsageError"},
        {{"run", "--json", "shop.tessel.sql"}, 1, "Exception"},  // the target exists now
        {{"init", "--json", "--sqlite", "shop.db", "--target", "x.fdb", "shop.tessel.sql"}, 1, "Exception"},
        {{"tables", "--json", "nowhere.db"}, 2, "UsageError"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(::testing::PrintToString(f.args));
        auto r = cli(f.args);
        EXPECT_EQ(r.exitStatus, f.status) << r.err;
        EXPECT_EQ(fromJson(r.out, "d['status'], d['exitStatus'], d['error']['kind'], bool(d['error']['message'])"),
                  "failed " + std::to_string(f.status) + " " + f.kind + " True");
    }
}

TEST_F(CliCommandLine, TablesTakesInitsSourceShorthands) {
    fs::create_directory(m_folder / "texts");
    writeFile(m_folder / "texts" / "items.csv", "Code,Label\r\n1,one\r\n");
    writeFile(m_folder / "notes.txt", "not a database\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outHas;
        const char* errHas;
    };
    std::vector<Case> cases = {
        {{"tables", "shop.db"}, 0, "order lines\tTABLE\t3\n", nullptr},
        {{"tables", "--sqlite", "shop.db"}, 0, "customers\tTABLE\t2\n", nullptr},
        {{"tables", "--sqlite=shop.db"}, 0, "customers\tTABLE\t2\n", nullptr},
        {{"tables", "texts"}, 0, "items.csv\tTABLE\t2\n", nullptr},
        {{"tables", "--text-folder", "texts", "--ext", ".csv"}, 0, "items.csv\tTABLE\t2\n", nullptr},
        {{"tables", "--source", "-"}, 0, "customers\tTABLE\t2\n", nullptr},
        {{"tables", "notes.txt"}, 2, nullptr, "\"notes.txt\" is neither an Access/Jet nor a SQLite database file"},
        {{"tables", "nowhere.db"}, 2, nullptr, "\"nowhere.db\" is no file or folder"},
        {{"tables", "--sqlite", "shop.db", "shop.db"}, 2, nullptr, "tables takes one source"},
        {{"tables", "--ext", ".csv", "texts"}, 2, nullptr, "--ext belongs to --text-folder"},
    };
    const fs::path mdb = fs::path(TESSEL_FIXTURE_DIR) / "northwind.mdb";
    if (fs::exists(mdb)) {
        cases.push_back({{"tables", mdb.string()}, 0, "Order Details\tTABLE\t5\n", nullptr});
        cases.push_back({{"tables", "--access", mdb.string()}, 0, "Order Details\tTABLE\t5\n", nullptr});
    }
    const std::string connection = "Driver={SQLite3};Database=" + (m_folder / "shop.db").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = cli(c.args, connection);
        EXPECT_EQ(r.exitStatus, c.status) << r.err;
        if (c.outHas) {
            EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
        }
        if (c.errHas) {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        }
    }
}

TEST_F(CliCommandLine, PasswordListAndRemoveNeverShowAPassword) {
    const std::string secret = "s3cr3t-P@ss";
    ASSERT_EQ(cli({"password", "--target", "db1:/data/a.fdb", "--user", "SYSDBA"}, secret + "\n").exitStatus, 0);
    ASSERT_EQ(cli({"password", "store", "--target=db2/3051:/data/b.fdb", "--user", "MIGRATOR"}, "other\n").exitStatus,
              0);
    auto list = cli({"password", "list"});
    EXPECT_EQ(list.exitStatus, 0) << list.err;
    EXPECT_EQ(list.out, "db1:/data/a.fdb\tSYSDBA\ndb2/3051:/data/b.fdb\tMIGRATOR\n");
    EXPECT_EQ((list.out + list.err).find(secret), std::string::npos);

    auto removed = cli({"password", "remove", "--target", "db1:/data/a.fdb", "--user", "SYSDBA"});
    EXPECT_EQ(removed.exitStatus, 0) << removed.err;
    EXPECT_EQ(cli({"password", "list"}).out, "db2/3051:/data/b.fdb\tMIGRATOR\n");
    auto again = cli({"password", "remove", "--target", "db1:/data/a.fdb", "--user", "SYSDBA"});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.err.find("no password of SYSDBA for db1:/data/a.fdb is stored"), std::string::npos) << again.err;

    EXPECT_EQ(cli({"password", "list", "--user", "SYSDBA"}).exitStatus, 2);
    EXPECT_EQ(cli({"password", "remove", "--target", "db1:/data/a.fdb"}).exitStatus, 2);
    auto wrong = cli({"password", "remve"});
    EXPECT_EQ(wrong.exitStatus, 2);
    EXPECT_NE(wrong.err.find("did you mean remove?"), std::string::npos) << wrong.err;
}

TEST(CliLoginHint, TheServersLoginFailureNamesThePasswordCommand) {
    const std::string refused =
        "Connecting to db1:/data/a.fdb:\nYour user name and password are not defined. Ask your database "
        "administrator to set up a Firebird login.";
    const std::string hinted = cli::withLoginHint(refused, "db1:/data/a.fdb", "SYSDBA");
    EXPECT_TRUE(hinted.starts_with(refused));
    EXPECT_NE(hinted.find("tessel-cli password --target db1:/data/a.fdb --user SYSDBA"), std::string::npos) << hinted;
    EXPECT_NE(hinted.find("--password-stdin"), std::string::npos) << hinted;
    EXPECT_EQ(cli::withLoginHint("Connecting: network error", "db1:/data/a.fdb", "SYSDBA"),
              "Connecting: network error");
}

TEST_F(CliCommandLine, RunSetOfAShapingSettingRegeneratesOrIsRefusedForEditedScripts) {
    init("shop.tessel.sql", "shop.fdb");
    auto only = cli({"run", "shop.tessel.sql", "--set", "RestrictToTables=customers", "--progress", "lines"});
    EXPECT_EQ(only.exitStatus, 0) << only.err;
    EXPECT_NE(only.err.find("--set RestrictToTables: generating the scripts again from the file's settings"),
              std::string::npos)
        << only.err;
    EXPECT_EQ(tableCount("shop.fdb", "CUSTOMERS"), "1");
    EXPECT_EQ(tableCount("shop.fdb", "ORDER_LINES"), "0");

    // A setting that does not shape the scripts leaves them as the file holds them.
    auto plain = cli({"run", "--replace", "shop.tessel.sql", "--set", "InterruptOnErrors=True", "--progress", "lines"});
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.err.find("generating the scripts again"), std::string::npos) << plain.err;
    EXPECT_EQ(tableCount("shop.fdb", "ORDER_LINES"), "1");

    // Scripts edited by hand would be lost: refused, nothing run.
    std::string text = fileBytes(m_folder / "shop.tessel.sql");
    const size_t at = text.find("CREATE TABLE customers");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::string("CREATE TABLE customers").size(), "CREATE TABLE customers /* hand-made */");
    writeFile(m_folder / "shop.tessel.sql", text);
    fs::remove(m_folder / "shop.fdb");
    auto edited = cli({"run", "shop.tessel.sql", "--set", "UseDialect3=False"});
    EXPECT_EQ(edited.exitStatus, 2);
    EXPECT_NE(edited.err.find("were edited by hand"), std::string::npos) << edited.err;
    EXPECT_FALSE(fs::exists(m_folder / "shop.fdb"));
}

TEST(CliDocuments, ManPageRendersWithoutWarningsAndHoldsEveryOption) {
    const fs::path page = documentsFolder() / "tessel-cli.1";
    ASSERT_TRUE(fs::exists(page)) << page;
    TempFolder tmp;
    auto groff = runChild("/usr/bin/groff", {"-ww", "-man", "-z", page.string()}, {}, tmp.path());
    EXPECT_EQ(groff.exitStatus, 0) << groff.err;
    EXPECT_EQ(groff.err, "");
    auto man = runChild("/usr/bin/man", {"-l", page.string()}, {{"MANWIDTH", "200"}}, tmp.path());
    EXPECT_EQ(man.exitStatus, 0) << man.err;
    EXPECT_EQ(man.err, "");
    // man marks bold text by overstriking when it writes to a pipe: take that away before reading.
    std::string text;
    for (char c : man.out) {
        if (c == '\b' && !text.empty()) {
            text.pop_back();
        } else {
            text += c;
        }
    }
    EXPECT_NE(text.find("tessel-cli init --access shop.mdb --target shop.fdb shop.tessel.sql"), std::string::npos);
    for (const auto& command : cli::commandTable()) {
        for (const auto& option : command.options) {
            EXPECT_NE(text.find(std::string(option.name)), std::string::npos) << command.name << " " << option.name;
        }
    }
    EXPECT_NE(text.find("FIREBIRD_LOCK"), std::string::npos);
    EXPECT_NE(text.find("host/port:/path"), std::string::npos);
}

TEST(CliDocuments, BashCompletionCompletesCommandsOptionsAndValues) {
    const fs::path script = documentsFolder() / "tessel-cli.bash";
    ASSERT_TRUE(fs::exists(script)) << script;
    TempFolder tmp;
    writeFile(tmp / "shop.tessel.sql", "");
    struct Case {
        std::string words;  // the command line, the last word the one being completed
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"tessel-cli ru", "run"},
        {"tessel-cli run --rep", "--replace"},
        {"tessel-cli run --progress ''", "auto lines terminal"},
        {"tessel-cli run --progress = t", "terminal"},
        {"tessel-cli init --map q", "quotes"},
        {"tessel-cli verify --max", "--max-rows"},
        {"tessel-cli tables --acc", "--access"},
        {"tessel-cli password r", "remove"},
        {"tessel-cli help ve", "verify"},
        {"tessel-cli run sh", "shop.tessel.sql"},
        {"tessel-cli check --set ''", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string program = ". \"$1\"; COMP_WORDS=(" + c.words +
                                    "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tessel_cli; echo \"${COMPREPLY[*]}\"";
        auto r = runChild("/bin/bash", {"-c", program, "bash", script.string()}, {}, tmp.path());
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(trim(r.out), c.expected);
    }
    // The zsh completion is made from the same table.
    const std::string zsh = fileBytes(documentsFolder() / "_tessel-cli");
    EXPECT_TRUE(zsh.starts_with("#compdef tessel-cli\n"));
    for (const auto& command : cli::commandTable()) {
        for (const auto& option : command.options) {
            EXPECT_NE(zsh.find(std::string(option.name)), std::string::npos) << option.name;
        }
    }
}

TEST(CliNightly, TheReadmesCrontabLineRunsWithTheEnvironmentItGives) {
    // The crontab block of "Running every night", as the README gives it.
    const std::string readme = fileBytes(fs::path(TESSEL_SOURCE_DIR) / "README.md");
    const size_t section = readme.find("### Running every night");
    ASSERT_NE(section, std::string::npos);
    const size_t begin = readme.find("```crontab\n", section);
    ASSERT_NE(begin, std::string::npos);
    const size_t end = readme.find("```", begin + 11);
    const auto lines = split(readme.substr(begin + 11, end - begin - 11), '\n');

    // The user's home is a private folder here; everything else stays as written.
    TempFolder tmp;
    const std::string home = (tmp / "home").string();
    std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"}, {"SHELL", "/bin/sh"}};
    std::string command;
    for (const auto& raw : lines) {
        const std::string line = replaceAll(raw, "/home/me", home);
        const size_t equals = line.find('=');
        const bool assignment = equals != std::string::npos && equals > 0 &&
                                line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == equals;
        if (assignment) {
            environment[line.substr(0, equals)] = line.substr(equals + 1);
        } else if (!trim(line).empty()) {
            // A job: five time fields, then the command.
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 5; ++i) {
                fields >> field;
            }
            fields >> std::ws;
            std::getline(fields, command);
        }
    }
    ASSERT_FALSE(command.empty()) << readme.substr(begin, end - begin);
    ASSERT_EQ(environment.count("HOME"), 1u);
    ASSERT_EQ(environment.count("FIREBIRD_LOCK"), 1u);

    // What the README asks for once: the lock folder, the program where the line finds it, a saved migration.
    fs::create_directories(environment["FIREBIRD_LOCK"]);
    fs::create_directories(tmp / "home" / "tessel" / "build");
    fs::create_directory_symlink(programFolder(), tmp / "home" / "tessel" / "build" / "bin");
    const fs::path migrations = tmp / "home" / "migrations";
    fs::create_directories(migrations);
    makeSqliteDatabase(migrations / "shop.db", kShop);
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", (tmp / "home" / ".config").string());
        auto init = runCli({"init", "-q", "--sqlite", (migrations / "shop.db").string(), "--target",
                            (migrations / "shop.fdb").string(), (migrations / "shop.tessel.sql").string()});
        ASSERT_EQ(init.status, 0) << init.err;
    }

    // cron: "/bin/sh -c LINE" with nothing but the crontab's environment (env -i).
    std::vector<std::string> args = {"-i"};
    for (const auto& [name, value] : environment) {
        args.push_back(name + "=" + value);
    }
    // The sanitizers' settings of this test run (a sanitized build reads its suppressions from them) are the
    // test's, not the job's: they pass through.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            args.push_back(std::string(name) + "=" + value);
        }
    }
    args.insert(args.end(), {"/bin/sh", "-c", command});
    const auto night = [&] { return runChild("/usr/bin/env", args, {}, tmp.path()); };

    auto first = night();
    EXPECT_EQ(first.exitStatus, 0) << first.out << first.err << fileBytes(migrations / "nightly.log");
    EXPECT_EQ(fileBytes(migrations / "nightly.log"), "");  // a good night is silent
    EXPECT_EQ(tessel::testing::readRows((migrations / "shop.fdb").string(), 3, "SELECT COUNT(*) FROM ORDER_LINES"),
              (tessel::testing::Rows{{"3"}}));
    auto second = night();  // --replace: every night starts from an empty target
    EXPECT_EQ(second.exitStatus, 0) << fileBytes(migrations / "nightly.log");

    // A night that fails says so in the log and in its exit status.
    fs::remove(migrations / "shop.db");
    auto failed = night();
    EXPECT_EQ(failed.exitStatus, 1);
    const std::string log = fileBytes(migrations / "nightly.log");
    EXPECT_NE(log.find("tessel-cli run: "), std::string::npos) << log;
    EXPECT_NE(log.find("shop.db"), std::string::npos) << log;
}
