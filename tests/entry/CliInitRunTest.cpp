// tessel-cli as a new user meets it: init from options for each source kind that runs here, run with its
// summary, JSON, stop by signal, settings errors, and standard input and output in place of files. Every
// test runs the real program as a child process with a private credential store.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "ChildProcess.h"
#include "EntryTestSupport.h"
#include "core/Exception.h"
#include "core/Json.h"
#include "core/Strings.h"
#include "entry/CliInit.h"
#include "secrets/CredentialStore.h"
#include "source/ConnectionText.h"
#include "support/PrivateServers.h"
#include "support/TargetRows.h"

using namespace tessel;
using namespace tessel::test;
namespace fs = std::filesystem;

namespace {

// Wraps the bytes as the child's standard input and leaves the other two members empty and 0; the
// signal tests fill those with a text to wait for and a signal to send.
ChildInteraction input(std::string bytes) {
    return {std::move(bytes), {}, 0};
}

// The number, from 1, of the line of `text` that begins with `start`.
std::string lineOf(const std::string& text, const std::string& start) {
    const size_t at = text.find("\n" + start);
    return at == std::string::npos ? "?" : std::to_string(std::count(text.begin(), text.begin() + at, '\n') + 2);
}

// Each test gets a fresh temporary folder that serves as working directory, target location and
// private credential store root for every child it starts.
class CliRun : public ::testing::Test {
  protected:
    // Runs the built tessel-cli in the test's folder with the folder's private environment. A
    // timeout is flagged as a failure, but the result is still returned so callers can show what
    // the child printed.
    ChildResult cli(const std::vector<std::string>& args, const ChildInteraction& interaction = {}, int limit = 120) {
        auto r = runChild(programFolder() / "tessel-cli", args, privateEnvironment(m_folder.path()), m_folder.path(),
                          interaction, limit);
        EXPECT_FALSE(r.timedOut) << "tessel-cli " << ::testing::PrintToString(args) << "\n" << r.err;
        return r;
    }
    // init with the given source options into a fresh target, then run; both must succeed.
    ChildResult initAndRun(const std::vector<std::string>& sourceOptions, const std::string& name) {
        // Builds "init --target NAME.fdb [source options] NAME.tessel.sql": the script file comes
        // last, after the source options.
        std::vector<std::string> args = {"init", "--target", name + ".fdb"};
        args.insert(args.end(), sourceOptions.begin(), sourceOptions.end());
        args.push_back(name + ".tessel.sql");
        // init must succeed before run is tried; a failed init only records the failure, so run
        // then shows its own error too.
        auto init = cli(args);
        EXPECT_EQ(init.exitStatus, 0) << init.err;
        auto run = cli({"run", name + ".tessel.sql"});
        EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
        // A successful run prints "No errors." in its summary; a zero exit status alone would not
        // prove that no row failed.
        EXPECT_NE(run.out.find("No errors."), std::string::npos) << run.out;
        return run;
    }
    // Opens the target through the test support and reads the single cell of SELECT COUNT(*) as
    // text; `at` throws if the query returns no row.
    std::string count(const std::string& target, const std::string& table) {
        return tessel::testing::readRows((m_folder / target).string(), 3, "SELECT COUNT(*) FROM " + table).at(0).at(0);
    }
    // A Python expression over the JSON document `d`, printed by python3's own JSON parser.
    std::string fromJson(const std::string& json, const std::string& expression) {
        // python3 reads the JSON from a file. Several comma-separated values in `expression`
        // become several arguments to print, so they come back space-separated, as in "completed
        // with errors 1 2"; a list comes back as its repr.
        writeFile(m_folder / "summary.json", json);
        auto r = runChild(
            "/usr/bin/python3",
            {"-c", "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); print(" + expression + ")",
             (m_folder / "summary.json").string()},
            {}, m_folder.path());
        // The child gets an empty environment, and a failed parse shows both Python's error and
        // the document that failed.
        EXPECT_EQ(r.exitStatus, 0) << r.err << "\n" << json;
        // print adds a newline, which trim removes so callers compare plain values.
        return trim(r.out);
    }

    TempFolder m_folder;
};

// Three customers, one with a non-ASCII name and city, one with a doubled quote and one with a
// NULL city, plus two orders referring to them: the counts the tests expect are 3 and 2.
const char* kShop = R"(
CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(40) NOT NULL, city VARCHAR(30));
CREATE TABLE orders (order_no INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), qty SMALLINT);
INSERT INTO customers (name, city) VALUES ('Müller', 'Köln'), ('O''Brien', 'Cork'), ('Smith', NULL);
INSERT INTO orders VALUES (10, 1, 5), (11, 2, 7);
)";

}  // namespace

TEST_F(CliRun, InitThenRunForEachSourceKind) {
    // SQLite, with a blank and a quote in the file name: it stays one value of the connection text.
    makeSqliteDatabase(m_folder / "my \"shop\".db", kShop);
    // The file name holds a blank and a double quote, which must reach SQLite as one path rather
    // than break the connection text.
    initAndRun({"--sqlite", "my \"shop\".db"}, "sqlite");
    EXPECT_EQ(count("sqlite.fdb", "customers"), "3");
    EXPECT_EQ(count("sqlite.fdb", "orders"), "2");

    // A text folder described by Schema.ini, and one without it (the layout is guessed).
    fs::create_directory(m_folder / "described");
    // Semicolon-separated CRLF lines without a header: only Schema.ini tells the reader the
    // delimiter, the column names and their types.
    writeFile(m_folder / "described" / "people.csv", "1;Ann\r\n2;Bob\r\n");
    writeFile(m_folder / "described" / "Schema.ini",
              "[people.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=False\r\nCol1=Id Integer\r\nCol2=Name Text "
              "Width 20\r\n");
    initAndRun({"--text-folder", "described", "--ext", ".csv"}, "described");
    // The table is named after the file with its dot turned into an underscore.
    EXPECT_EQ(count("described.fdb", "people_csv"), "2");
    fs::create_directory(m_folder / "plain");
    // Here the first line is a header, so three of the four lines are rows.
    writeFile(m_folder / "plain" / "items.csv", "Code,Label\r\n1,one\r\n2,two\r\n3,three\r\n");
    initAndRun({"--text-folder", "plain"}, "plain");
    EXPECT_EQ(count("plain.fdb", "items_csv"), "3");

    // The same source through the generic ODBC form, the connection text on standard input.
    auto init = cli({"init", "--source", "-", "--target", "odbc.fdb", "--tables", "customers", "odbc.tessel.sql"},
                    input("Driver={SQLite3};Database=" + (m_folder / "my \"shop\".db").string() + "\n"));
    ASSERT_EQ(init.exitStatus, 0) << init.err;
    auto run = cli({"run", "odbc.tessel.sql"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(count("odbc.fdb", "customers"), "3");
    // The summary of a generic ODBC run lists its stages like any other.
    EXPECT_NE(run.out.find("Stages: "), std::string::npos) << run.out;
}

TEST_F(CliRun, NorthwindInTwoCommands) {
    fs::path mdb = fs::path(TESSEL_FIXTURE_DIR) / "northwind.mdb";
    // The Access fixture is optional, so its absence skips the test rather than failing it.
    if (!fs::exists(mdb)) {
        GTEST_SKIP() << "fixture " << mdb << " is absent";
    }
    // The README's commands in a fresh folder: init makes the folder "out".
    auto run = initAndRun({"--access", mdb.string()}, "out/northwind");
    EXPECT_EQ(count("out/northwind.fdb", "Order_Details"), "2155");
    EXPECT_EQ(count("out/northwind.fdb", "Orders"), "830");
    // The summary's Total row holds 4032, of which Order_Details accounts for 2155 and Orders for
    // 830.
    EXPECT_NE(run.out.find("Total                    4032          4032           0"), std::string::npos) << run.out;
}

TEST_F(CliRun, InitForServerSources) {
    tessel::testing::PrivatePostgres postgres;
    // Without a private PostgreSQL server the whole test is skipped, MariaDB part included.
    if (!postgres.skipReason().empty()) {
        GTEST_SKIP() << postgres.skipReason();
    }
    ASSERT_TRUE(
        postgres.run("CREATE TABLE parts (id integer PRIMARY KEY, label varchar(20)); INSERT INTO parts "
                     "VALUES (1, 'bolt'), (2, 'nut');"));
    // The server's connection text comes on standard input, so no credential ever appears in the
    // child's arguments.
    auto init = cli({"init", "--source", "-", "--target", "pg.fdb", "pg.tessel.sql"}, input(postgres.connection()));
    ASSERT_EQ(init.exitStatus, 0) << init.err;
    auto run = cli({"run", "pg.tessel.sql"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(count("pg.fdb", "parts"), "2");
    // A text UNIQUE column becomes a BLOB whose unique index the engine cannot build: init and check say so
    // before anything is created, and check exits 1.
    ASSERT_TRUE(postgres.run("CREATE TABLE codes (id integer PRIMARY KEY, code text UNIQUE);"));
    init = cli({"init", "--source", "-", "--target", "codes.fdb", "--tables", "codes", "codes.tessel.sql"},
               input(postgres.connection()));
    ASSERT_EQ(init.exitStatus, 0) << init.err;
    EXPECT_NE(init.out.find("error    codes.code: the unique index"), std::string::npos) << init.out;
    auto check = cli({"check", "codes.tessel.sql"});
    EXPECT_EQ(check.exitStatus, 1) << check.out << check.err;
    EXPECT_NE(check.out.find("cannot index a BLOB"), std::string::npos) << check.out;
    // Neither init nor check may create the target database.
    EXPECT_FALSE(fs::exists(m_folder / "codes.fdb"));

    tessel::testing::PrivateMariaDb maria;
    // A skip here leaves the PostgreSQL checks above already counted.
    if (!maria.skipReason().empty()) {
        GTEST_SKIP() << maria.skipReason();
    }
    ASSERT_TRUE(
        maria.run("CREATE DATABASE shop; CREATE TABLE shop.parts (id INT PRIMARY KEY, label VARCHAR(20)); "
                  "INSERT INTO shop.parts VALUES (1, 'bolt'), (2, 'nut'), (3, 'gear');"));
    // odbcConnection puts "Provider=MSDASQL.1;" in front of an ODBC text, so removing it here
    // leaves the plain ODBC text that --odbc takes.
    init = cli({"init", "--odbc", replaceAll(maria.connection("shop"), "Provider=MSDASQL.1;", ""), "--target",
                "maria.fdb", "maria.tessel.sql"});
    ASSERT_EQ(init.exitStatus, 0) << init.err;
    run = cli({"run", "maria.tessel.sql"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(count("maria.fdb", "parts"), "3");
}

TEST_F(CliRun, BadSettingsNameFileLineAndWhatIsAllowed) {
    makeSqliteDatabase(m_folder / "shop.db", kShop);
    // --settings-only writes the settings block alone; every case below edits one line of it.
    ASSERT_EQ(cli({"init", "--sqlite", "shop.db", "--target", "shop.fdb", "--settings-only", "good.sql"}).exitStatus,
              0);
    const std::string good = fileBytes(m_folder / "good.sql");
    const std::string file = (m_folder / "bad.sql").string();
    // One edit of the good file: the line it replaces, its replacement, and the messages standard
    // error must hold.
    struct Case {
        const char* from;  // a line of the good file
        const char* to;    // what the bad file has there
        std::vector<std::string> said;
    };
    // The block starts at line 7: CreateDatabase is line 8, CreateGUIDDomain 9, CharSet 10 ... in the order the writer
    // uses.
    const std::vector<Case> cases = {
        {"OutputType=otIB", "OutputType=otFile", {file + ", line @: OutputType: 'otFile' is not one of otIB, otText"}},
        {"UseDialect3=True", "UseDialect3=yes", {file + ", line @: UseDialect3: 'yes' is not one of True, False"}},
        {"RestrictToTables=",
         "RestrictToTable=Customers",
         {file + ", line @: unknown setting \"RestrictToTable\"; did you mean RestrictToTables?"}},
        {"MapMethods=[mmUnderscores]",
         "MapMethods=[mmBogus]",
         {file + ", line @: MapMethods: 'mmBogus' is not one of mmUnderscores, mmRemoveWhiteSpace, mmUseQuoted"}},
        {"CharSet=UTF8", "", {file + ", line @: an empty line inside the settings block"}},
        {"DeleteExisting=False", "DeleteExisting=\x1b[2J", {"DeleteExisting: '\\x1B[2J' is not one of True, False"}},
        {"/* WIZARD INFORMATION STARTS HERE", "/* WIZARD INFO", {file + ": no settings block"}},
    };
    // Each case rewrites bad.sql from the good file, so the cases do not build on each other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // The line must be present with its CRLF; otherwise replaceAll would change nothing and
        // the case would test the good file.
        ASSERT_NE(good.find(std::string(c.from) + "\r\n"), std::string::npos) << good;
        writeFile(file, replaceAll(good, std::string(c.from) + "\r\n", std::string(c.to) + "\r\n"));
        // run and generate read the settings the same way, so both must refuse each edit with exit
        // status 1.
        for (const auto& command : {std::vector<std::string>{"run", file}, {"generate", file, "out.sql"}}) {
            auto r = cli(command);
            EXPECT_EQ(r.exitStatus, 1);
            for (const auto& text : c.said) {
                // "@" stands for the line of the good file the case changed (whether a setting such as the
                // number of tables side by side is written depends on the machine).
                const std::string expected = replaceAll(text, "line @:", "line " + lineOf(good, c.from) + ":");
                EXPECT_NE(r.err.find(expected), std::string::npos) << expected << "\n" << r.err;
            }
            // The ESC byte of the DeleteExisting case must reach standard error escaped, never
            // raw.
            EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a control character reached the terminal";
        }
        // A refused settings file must stop before the target is created.
        EXPECT_FALSE(fs::exists(m_folder / "shop.fdb")) << "nothing may run";
    }

    // --set takes the block's keys and values with the same checks; a password on the command line is refused.
    const std::vector<std::pair<std::string, std::string>> sets = {
        {"UseDialect=True", "unknown setting \"UseDialect\"; did you mean UseDialect3?"},
        {"usedialect3=maybe", "UseDialect3: 'maybe' is not one of True, False"},
        {"OutputType", "--set takes KEY=VALUE"},
        {"IBPassword=secret", "--set IBPassword is refused"},
    };
    // Errors in --set are usage errors, with exit status 2, unlike errors in the file, which give
    // 1.
    for (const auto& [set, said] : sets) {
        auto r = cli({"run", "good.sql", "--set", set});
        EXPECT_EQ(r.exitStatus, 2) << set;
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    }
    // The settings alone run: the scripts are generated first.
    auto run = cli({"run", "good.sql", "--set", "restricttotables=customers"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("The script file holds no scripts: generating them from the source."), std::string::npos);
    EXPECT_EQ(count("shop.fdb", "customers"), "3");
}

// A source that is not what the option says fails init naming the file and the kind; a source without tables
// fails too, unless the user asks for an empty migration, which then runs and says what it is.
TEST_F(CliRun, SourcesThatAreNotWhatTheyClaimOrHoldNoTables) {
    // A text file, an empty file, a folder holding no table file, and a SQLite database whose only
    // table was dropped.
    writeFile(m_folder / "notes.txt", "This is a text file, not a SQLite database");
    writeFile(m_folder / "empty.db", "");
    fs::create_directory(m_folder / "nothing");
    writeFile(m_folder / "nothing" / "readme.md", "no table file here");
    makeSqliteDatabase(m_folder / "bare.db", "CREATE TABLE gone (x INTEGER); DROP TABLE gone;");
    // The expected message is built from the weakly canonical path, so the program must name the
    // fixture in that form.
    const fs::path mdb = fs::weakly_canonical(fs::path(TESSEL_FIXTURE_DIR) / "northwind.mdb");
    struct Case {
        std::vector<std::string> source;
        std::string named;  // what the failure names
        bool emptyMayPass;  // a source without tables, which --allow-empty lets through
    };
    // emptyMayPass marks the sources that are of the right kind but empty; only those may pass
    // with --allow-empty.
    std::vector<Case> cases = {
        {{"--sqlite", "notes.txt"}, "\"" + (m_folder / "notes.txt").string() + "\" is not a SQLite database", false},
        {{"--sqlite", "empty.db"}, "\"" + (m_folder / "empty.db").string() + "\" is not a SQLite database", false},
        {{"--sqlite", "nothing"}, (m_folder / "nothing").string(), false},
        {{"--sqlite", "bare.db"}, "\"" + (m_folder / "bare.db").string() + "\" holds no tables or views", true},
        {{"--text-folder", "nothing"}, "The folder " + (m_folder / "nothing").string() + " holds no text files", true},
    };
    // The Access fixture, when present, serves as a file that is not SQLite.
    if (fs::exists(mdb)) {
        cases.push_back({{"--sqlite", mdb.string()}, "\"" + mdb.string() + "\" is not a SQLite database", false});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // The script file is removed first, so the check that init left none is about this case
        // alone.
        fs::remove(m_folder / "t.tessel.sql");
        // --force keeps an existing script file from being the reason for the refusal.
        std::vector<std::string> args = {"init", "--target", "t.fdb", "--force"};
        args.insert(args.end(), c.source.begin(), c.source.end());
        args.push_back("t.tessel.sql");
        auto refused = cli(args);
        EXPECT_EQ(refused.exitStatus, 1) << refused.err;
        EXPECT_NE(refused.err.find(c.named), std::string::npos) << refused.err;
        if (c.emptyMayPass) {
            // For an empty source, the refusal names the setting that would let it through.
            EXPECT_NE(refused.err.find("AllowEmptySource=True"), std::string::npos) << refused.err;
        }
        EXPECT_FALSE(fs::exists(m_folder / "t.tessel.sql"));

        // Inserted right after "init", before its other options.
        args.insert(args.begin() + 1, "--allow-empty");
        auto asked = cli(args);
        // A wrong kind of file fails the same way with the flag; the loop moves on to the next
        // case.
        if (!c.emptyMayPass) {
            EXPECT_EQ(asked.exitStatus, 1) << "--allow-empty lets no wrong kind of file through";
            EXPECT_NE(asked.err.find(c.named), std::string::npos) << asked.err;
            continue;
        }
        ASSERT_EQ(asked.exitStatus, 0) << asked.err;
        EXPECT_NE(asked.err.find("The source holds no tables; an empty migration was asked for"), std::string::npos)
            << asked.err;
        // init records the request in the script file as a CRLF line of the settings block.
        EXPECT_NE(fileBytes(m_folder / "t.tessel.sql").find("\r\nAllowEmptySource=True\r\n"), std::string::npos);
        // --replace, since an earlier case may already have left t.fdb behind.
        auto run = cli({"run", "t.tessel.sql", "--replace"});
        EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("an empty migration was asked for"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("No errors."), std::string::npos) << run.out;
    }

    // A file saved without the flag: run refuses the empty source, and --set asks for the empty migration.
    ASSERT_EQ(cli({"init", "--sqlite", "bare.db", "--target", "s.fdb", "--settings-only", "s.tessel.sql"}).exitStatus,
              0);
    // A settings file written without --allow-empty omits the key entirely instead of writing it
    // as False.
    EXPECT_EQ(fileBytes(m_folder / "s.tessel.sql").find("AllowEmptySource"), std::string::npos)
        << "the key is written only when set";
    auto refused = cli({"run", "s.tessel.sql"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("holds no tables or views"), std::string::npos) << refused.err;
    // The same key given by --set on the command line lets the saved file run.
    auto asked = cli({"run", "s.tessel.sql", "--set", "AllowEmptySource=True"});
    EXPECT_EQ(asked.exitStatus, 0) << asked.err;
    EXPECT_NE(asked.out.find("No errors."), std::string::npos) << asked.out;
}

// Rows that fail do not end the run, but its last line and its exit status say they failed.
TEST_F(CliRun, FailedRowsShowInTheLastLineAndTheExitStatus) {
    // The first date is not in a form the target accepts, so that row fails while the ISO date is
    // written.
    makeSqliteDatabase(m_folder / "dates.db",
                       "CREATE TABLE events (id INTEGER PRIMARY KEY, due DATE);\n"
                       "INSERT INTO events VALUES (1, '12/31/2024'), (2, '2024-12-31');\n");
    ASSERT_EQ(cli({"init", "--sqlite", "dates.db", "--target", "dates.fdb", "dates.tessel.sql"}).exitStatus, 0);
    auto run = cli({"run", "dates.tessel.sql"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    const std::string out = trim(run.out);
    // The last line of the trimmed output; with a single line rfind gives npos, and npos + 1 wraps
    // to 0, so the whole text is taken.
    const std::string last = out.substr(out.rfind('\n') + 1);
    EXPECT_EQ(last, "1 error reported in dates.tessel_errors.txt") << run.out;
    // The error report is written next to the script file, named after it, and holds the failing
    // value.
    EXPECT_NE(fileBytes(m_folder / "dates.tessel_errors.txt").find("12/31/2024"), std::string::npos);
    EXPECT_EQ(count("dates.fdb", "events"), "1");
}

TEST_F(CliRun, ExistingTargetFailsFirstAndReplaceReplacesIt) {
    makeSqliteDatabase(m_folder / "shop.db", kShop);
    ASSERT_EQ(cli({"init", "--sqlite", "shop.db", "--target", "shop.fdb", "shop.tessel.sql"}).exitStatus, 0);
    // A first run makes the target, so the second run meets an existing one.
    ASSERT_EQ(cli({"run", "shop.tessel.sql", "-q"}).exitStatus, 0);
    auto again = cli({"run", "shop.tessel.sql"});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.err.find("The target database " + (m_folder / "shop.fdb").string() +
                             " exists already: run with --replace to replace it, or with --set UseExisting=True"),
              std::string::npos)
        << again.err;
    // The refusal must come before anything is created.
    EXPECT_EQ(again.err.find("Creating InterBase database"), std::string::npos) << again.err;
    auto replaced = cli({"run", "shop.tessel.sql", "--replace", "-q"});
    EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
    // With -q, standard error stays empty even when an existing target is replaced.
    EXPECT_EQ(replaced.err, "") << "-q shows no progress";
    EXPECT_EQ(count("shop.fdb", "customers"), "3");

    // init does not overwrite a file either, unless asked.
    auto init = cli({"init", "--sqlite", "shop.db", "--target", "other.fdb", "shop.tessel.sql"});
    EXPECT_EQ(init.exitStatus, 1);
    EXPECT_NE(init.err.find("exists already: give --force"), std::string::npos) << init.err;
    // A folder that cannot be made (a file stands in its way) fails naming it; a failed generation makes none.
    auto blocked = cli({"init", "--sqlite", "shop.db", "--target", "other.fdb", "shop.db/sub/x.tessel.sql"});
    EXPECT_EQ(blocked.exitStatus, 1);
    EXPECT_NE(blocked.err.find("tessel-cli init: failed making the folder shop.db/sub: "), std::string::npos)
        << blocked.err;
    // missing.db does not exist, so generating the scripts fails, and the folder "new" must not be
    // left behind.
    auto missing = cli({"init", "--sqlite", "missing.db", "--target", "other.fdb", "new/x.tessel.sql"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("tessel-cli init: failed generating the scripts: "), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(m_folder / "new"));
}

TEST_F(CliRun, StandardInputAndOutputInPlaceOfFiles) {
    makeSqliteDatabase(m_folder / "shop.db", kShop);
    // "-" as the script file writes the settings block to standard output.
    auto settings = cli({"init", "--sqlite", "shop.db", "--target", "shop.fdb", "--settings-only", "-"});
    ASSERT_EQ(settings.exitStatus, 0) << settings.err;
    EXPECT_NE(settings.out.find("/* WIZARD INFORMATION STARTS HERE\r\n"), std::string::npos) << settings.out;
    // generate reads the settings from standard input and writes the scripts to standard output,
    // restricted to customers by --set.
    auto generated = cli({"generate", "-", "-", "--set", "RestrictToTables=customers"}, input(settings.out));
    ASSERT_EQ(generated.exitStatus, 0) << generated.err;
    EXPECT_NE(generated.out.find("/* PUMP: (customers) */"), std::string::npos) << generated.out;
    EXPECT_EQ(generated.out.find("/* PUMP: (orders) */"), std::string::npos) << generated.out;
    // A script with a failing statement, from standard input: the report goes to standard error.
    auto run = cli({"run", "-", "-v"},
                   input(generated.out + "\r\n/* KEY: (x) */\r\nALTER TABLE NOWHERE ADD X INTEGER\r\n;\r\n"));
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // Read from standard input, the run has no file to put its error report next to, so the report
    // goes to standard error and the summary says so.
    EXPECT_NE(run.out.find("1 error reported above"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Executing query KEY: (x)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("-- TABLE: customers\nCREATE TABLE customers"), std::string::npos) << "-v shows statements";
    // The failing KEY statement does not undo the rows already written.
    EXPECT_EQ(count("shop.fdb", "customers"), "3");
    // A name taken from "-" must not become a file, neither as the script nor as its error report.
    for (const char* stray : {"-", "-_errors.txt"}) {
        EXPECT_FALSE(fs::exists(m_folder / stray)) << stray;
    }
    // Settings read from standard input name it in their errors.
    auto bad = cli({"run", "-"}, input(replaceAll(settings.out, "UseExisting=False", "UseExisting=no")));
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_NE(bad.err.find("standard input, line " + lineOf(settings.out, "UseExisting=False") +
                           ": UseExisting: 'no' is not one of True, False"),
              std::string::npos)
        << bad.err;
}

TEST_F(CliRun, JsonSummaryParses) {
    // A table whose name holds a quote, a backslash and a tab, and a row that fails.
    makeSqliteDatabase(
        m_folder / "odd.db",
        "CREATE TABLE \"we\"\"ird\\\t\" (id INTEGER PRIMARY KEY, n INTEGER NOT NULL);\n"
        "INSERT INTO \"we\"\"ird\\\t\" VALUES (1, 1), (2, 2);\n"
        "CREATE TABLE loose (id INTEGER PRIMARY KEY, n SMALLINT); INSERT INTO loose VALUES (1, 70000);\n");
    // --map quotes keeps the odd table name as it is in the target.
    ASSERT_EQ(
        cli({"init", "--sqlite", "odd.db", "--target", "odd.fdb", "--map", "quotes", "odd.tessel.sql"}).exitStatus, 0);
    // 70000 is beyond the range of SMALLINT, so the only row of loose fails and the run exits 1.
    auto r = cli({"run", "odd.tessel.sql", "--json"});
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_EQ(fromJson(r.out, "d['status'], d['exitStatus'], len(d['tables'])"), "completed with errors 1 2");
    // The name comes back through JSON with its quote, backslash and tab intact, as Python's repr
    // shows them.
    EXPECT_EQ(fromJson(r.out, "[(t['source'], t['rowsWritten'], t['status']) for t in d['tables']]"),
              "[('we\"ird\\\\\\t', 2, 'ok'), ('loose', 0, 'rows failed')]");
    EXPECT_EQ(fromJson(r.out, "d['errors'][0]['table'], bool(d['errors'][0]['message']), d['errorReport']"),
              "loose True odd.tessel_errors.txt");
    // A run that ends on its own has no failure and no stop, and its last stage is keys.
    EXPECT_EQ(fromJson(r.out, "d['failure'], d['stopped'], [s['stage'] for s in d['stages']][-1]"), "None None keys");
}

TEST(CliJson, EveryTextParsesBackAsItWas) {
    const std::vector<std::string> texts = {"plain", "quote \" backslash \\ slash /", std::string("nul\0tab\t", 8),
                                            "\x1b[2J\r\n\x7f", "Umsätze \xe2\x80\xa8 \xf0\x9f\x98\x80"};
    std::ostringstream out;
    // value and null return the writer, so the calls chain.
    JsonWriter json(out);
    json.beginArray();
    for (const auto& t : texts) {
        json.value(t);
    }
    // Bytes that are no UTF-8 (a lone continuation byte, a cut sequence, an overlong "/") become U+FFFD.
    json.value(std::string_view("a\x80z\xe2\x80", 5)).value(std::string_view("\xc0\xaf", 2));
    json.value(int64_t{-5}).value(1.5).value(true).null();
    json.endArray();
    TempFolder tmp;
    writeFile(tmp / "t.json", out.str());
    std::string expected = "[";
    for (const auto& t : texts) {
        expected += "'" + t + "', ";
    }
    // Each parsed string is encoded back to UTF-8 and the repr written as bytes, so the comparison
    // sees the exact bytes the parser produced.
    auto r = runChild("/usr/bin/python3",
                      {"-c",
                       "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8'));"
                       "sys.stdout.buffer.write(repr([x.encode() if isinstance(x, str) else x for x in d]).encode())",
                       (tmp / "t.json").string()},
                      {}, tmp.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err << out.str();
    // Each invalid byte becomes its own U+FFFD: the lone continuation byte gives one, and both the
    // cut sequence and the overlong pair give two, which is why those runs repeat.
    EXPECT_EQ(
        r.out,
        "[b'plain', b'quote \" backslash \\\\ slash /', b'nul\\x00tab\\t', b'\\x1b[2J\\r\\n\\x7f', "
        "b'Ums\\xc3\\xa4tze \\xe2\\x80\\xa8 \\xf0\\x9f\\x98\\x80', b'a\\xef\\xbf\\xbdz\\xef\\xbf\\xbd\\xef\\xbf\\xbd', "
        "b'\\xef\\xbf\\xbd\\xef\\xbf\\xbd', -5, 1.5, True, None]");
}

TEST_F(CliRun, SignalStopsTheRunKeepingExactlyTheCommittedRows) {
    makeSqliteDatabase(m_folder / "big.db",
                       "CREATE TABLE big (id INTEGER PRIMARY KEY, label VARCHAR(20));\n"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)\n"
                       "INSERT INTO big SELECT i, 'row ' || i FROM n;\n");
    ASSERT_EQ(cli({"init", "--sqlite", "big.db", "--target", "big.fdb", "big.tessel.sql"}).exitStatus, 0);
    // The expected exit statuses are 128 plus the signal's number, the usual shell convention.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(status);
        // Each round starts without a target, so the count below is that round's alone.
        fs::remove(m_folder / "big.fdb");
        // The interaction waits for the progress line saying 5K records were committed and then
        // sends the signal, so the stop falls mid-table.
        auto r = cli({"run", "big.tessel.sql", "--json", "--progress", "lines"},
                     {"", "5K records committed for big.", signal});
        EXPECT_EQ(r.exitStatus, status) << r.err;
        EXPECT_NE(r.err.find("stopping: the open batch is rolled back"), std::string::npos) << r.err;
        // The JSON summary's count of rows written is what the target must hold afterwards.
        const std::string written = fromJson(r.out, "d['tables'][0]['rowsWritten']");
        EXPECT_EQ(
            fromJson(r.out, "d['status'], d['stopped']['stage'], d['stopped']['table'], d['tables'][0]['status']"),
            "stopped data big stopped");
        EXPECT_EQ(fromJson(r.out, "d['stopped']['rowsCommitted'], d['stopped']['signal']"),
                  written + (signal == SIGINT ? " SIGINT" : " SIGTERM"));
        // "5K records" is said once 4999 rows are committed: the first batch holds 999 rows.
        EXPECT_GE(std::stoll(written), 4999);
        EXPECT_LT(std::stoll(written), 200000);
        // The rolled-back open batch leaves no rows behind: the target holds exactly what the
        // summary says was committed.
        EXPECT_EQ(count("big.fdb", "big"), written);
    }
}

TEST_F(CliRun, SignalStopsTheVerificationShowingTheTablesComparedSoFar) {
    makeSqliteDatabase(m_folder / "big.db",
                       "CREATE TABLE big (id INTEGER PRIMARY KEY, label VARCHAR(20));\n"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000)\n"
                       "INSERT INTO big SELECT i, 'row ' || i FROM n;\n"
                       "CREATE TABLE small (id INTEGER PRIMARY KEY);\nINSERT INTO small VALUES (1);\n");
    // The small table is verified too, so a stop while comparing big leaves a list that holds no
    // big.
    initAndRun({"--sqlite", "big.db"}, "big");
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(status);
        // The signal is sent once verification of big has begun.
        auto r = cli({"verify", "big.tessel.sql", "--json"}, {"", "Verifying big...", signal});
        EXPECT_EQ(r.exitStatus, status) << r.err;
        EXPECT_NE(r.err.find("stopping the verification: the tables compared so far are shown"), std::string::npos)
            << r.err;
        // A stopped verification reports failure, marks itself stopped, and lists only the tables
        // finished before the stop.
        EXPECT_EQ(fromJson(r.out, "d['ok'], d['stopped'], 'big' in [t['table'] for t in d['tables']]"),
                  "False True False");
    }
    // Unstopped, the same verification finds every table matching.
    auto r = cli({"verify", "big.tessel.sql", "-q"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Run to its end, the verification counts both tables as matching.
    EXPECT_NE(r.out.find("Every table matches (2)."), std::string::npos) << r.out;
}

TEST_F(CliRun, TerminalProgressRewritesOneLinePerTable) {
    makeSqliteDatabase(m_folder / "shop.db", kShop);
    ASSERT_EQ(cli({"init", "--sqlite", "shop.db", "--target", "shop.fdb", "shop.tessel.sql"}).exitStatus, 0);
    // One table at a time: one line (tables side by side have a line each, see RunDisplayTables).
    auto r = cli({"run", "shop.tessel.sql", "--progress", "terminal", "--jobs", "1"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The row counts are known first, so the line ends at 100% with the time taken.
    EXPECT_NE(r.err.find("\rcustomers  3 rows, "), std::string::npos) << r.err;
    // The final rewrite clears the rest of the line with ESC [K and ends it with a newline.
    EXPECT_NE(r.err.find(" rows/s, 100%, done in 0s\x1b[K\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Creating keys..."), std::string::npos) << r.err;
}

TEST_F(CliRun, PasswordGoesToTheCredentialStore) {
    // The password holds a semicolon and a quote, and must not show up in the output.
    auto r = cli({"password", "--target", "srv:/data/shop.fdb", "--user", "MIGRATOR"}, input("S3cret;'x\n"));
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.find("S3cret"), std::string::npos);
    auto local = cli({"password", "--target", "local.fdb", "--user", "SYSDBA"}, input("pw2\n"));
    EXPECT_EQ(local.exitStatus, 0) << local.err;
    // Opening the store under the folder's config/tessel reads what the children wrote there.
    secrets::CredentialStore store(m_folder / "config" / "tessel");
    EXPECT_EQ(store.lookup("srv:/data/shop.fdb", "MIGRATOR").value_or(""), "S3cret;'x");
    // A local target is kept under its full path, as init writes it into the script file.
    EXPECT_EQ(store.lookup((m_folder / "local.fdb").string(), "SYSDBA").value_or(""), "pw2");
    // An empty password is refused with status 1; without --user the command is a usage error,
    // status 2.
    EXPECT_EQ(cli({"password", "--target", "x.fdb", "--user", "U"}, input("\n")).exitStatus, 1);
    EXPECT_EQ(cli({"password", "--target", "x.fdb"}).exitStatus, 2);
}

TEST(CliConnections, ShorthandValuesStayOneValue) {
    // Each path holds something that could break a connection text: a semicolon with a key, a
    // quote, braces, a leading blank or an apostrophe.
    const std::vector<std::string> paths = {"/data/plain.mdb",   "/data/a;Provider=Evil;x.mdb",
                                            "/data/q\"uote.mdb", "/data/{brace}.mdb",
                                            " /data/lead.mdb",   "/data/it's.mdb"};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        auto access = source::ConnectionText::parse(cli::accessConnection(path));
        // The Access text holds exactly the provider and the data source, so a semicolon in the
        // path adds no key.
        EXPECT_EQ(access.entries().size(), 2u);
        EXPECT_EQ(access.value("Provider"), "Microsoft.Jet.OLEDB.4.0");
        EXPECT_EQ(access.value("Data Source"), path);
        auto sqlite = source::ConnectionText::parse(cli::sqliteConnection(path));
        // SQLite gives three entries, the path among them, whatever the path holds.
        EXPECT_EQ(sqlite.entries().size(), 3u);
        EXPECT_EQ(sqlite.value("Database"), path);
        auto text = source::ConnectionText::parse(cli::textFolderConnection(path, ".csv, txt"));
        EXPECT_EQ(text.value("DBQ"), path);
        // The extensions list loses its dots and blanks: ".csv, txt" becomes "csv,txt".
        EXPECT_EQ(text.value("Extensions List"), "csv,txt");
        if (path.find('=') == std::string::npos) {  // a text with "=" is an ODBC connection text, kept as it is
            EXPECT_EQ(source::ConnectionText::parse(cli::odbcConnection(path)).value("DSN"), path);
        }
    }
    // A newline in a path throws instead of being written into the connection text.
    EXPECT_THROW(cli::accessConnection("/data/line\nProvider=Evil"), tessel::Exception);
    // A text holding "=" stays as it is, with only the provider put in front.
    EXPECT_EQ(cli::odbcConnection("Driver={PostgreSQL Unicode};Server=h"),
              "Provider=MSDASQL.1;Driver={PostgreSQL Unicode};Server=h");
}

// A source's names reach the terminal with their control characters shown, never obeyed: an escape sequence
// in a file name must not recolour, retitle or rewrite the user's terminal.
TEST_F(CliRun, HostileNamesReachTheTerminalEscaped) {
    // The hostile name mixes ESC and BEL sequences with the two-byte UTF-8 form of a C1 control
    // character.
    const std::string hostile =
        "t\x1b]0;owned\x07\x1b[2J\xc2\x9b"
        "31m";
    fs::create_directory(m_folder / "hostile");
    writeFile(m_folder / "hostile" / (hostile + ".csv"), "Code,Label\r\n1,one\r\n");
    // tables takes a connection text directly, so it is given the one the shorthand builds.
    auto tables = cli({"tables", cli::textFolderConnection((m_folder / "hostile").string(), ".csv")});
    auto init =
        cli({"init", "--target", "hostile.fdb", "--text-folder", "hostile", "--ext", ".csv", "hostile.tessel.sql"});
    EXPECT_EQ(init.exitStatus, 0) << init.err;
    auto run = cli({"run", "hostile.tessel.sql"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // All three commands' output, standard output and error alike, must be free of ESC, BEL and
    // the C1 character.
    for (const auto* r : {&tables, &init, &run}) {
        const std::string printed = r->out + r->err;
        EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
        EXPECT_EQ(printed.find("\xc2\x9b"), std::string::npos) << printed;
        EXPECT_EQ(printed.find('\x07'), std::string::npos) << printed;
    }
    EXPECT_NE(tables.out.find("t\\x1b]0;owned\\x07\\x1b[2J\\u009b31m.csv"), std::string::npos) << tables.out;
    EXPECT_NE(run.out.find("\\x1b"), std::string::npos) << "the summary names the table, escaped\n" << run.out;
}

// --postgres and --mariadb: a URL becomes one value per key, whatever it holds; a password in it, a path or
// query beyond the database, and a driver of the text's own are refused.
TEST(CliConnections, ServerShorthandsMakeOneValuePerKey) {
    using cli::ServerEngine;
    struct Case {
        const char* given;
        ServerEngine engine;
        const char* driver;
        const char* server;
        const char* port;
        const char* database;
        const char* user;
    };
    // The cases cover a user, host and port; a bracketed IPv6 host with percent-encoded ";" and
    // "}" in the database; a mysql URL with an encoded apostrophe in the user; and key=value text
    // with a braced value.
    const Case cases[] = {
        {"postgresql://me@db.example:6543/shop", ServerEngine::Postgres, "PostgreSQL Unicode", "db.example", "6543",
         "shop", "me"},
        {"postgres://[::1]/a%3Bb%7D", ServerEngine::Postgres, "PostgreSQL Unicode", "::1", "", "a;b}", ""},
        {"mysql://o%27neil@h/db", ServerEngine::MariaDb, "MariaDB Unicode", "h", "", "db", "o'neil"},
        {"Server=h;Port=3307;Database={x;y};UID=u", ServerEngine::MariaDb, "MariaDB Unicode", "h", "3307", "x;y", "u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto text = source::ConnectionText::parse(cli::serverConnection(c.given, c.engine));
        EXPECT_EQ(text.value("Driver"), c.driver);
        EXPECT_EQ(text.value("Server"), c.server);
        // A URL without a port leaves Port empty.
        EXPECT_EQ(text.value("Port"), c.port);
        EXPECT_EQ(text.value("Database"), c.database);
        EXPECT_EQ(text.value("UID"), c.user);
        // No case may produce a PWD entry.
        EXPECT_FALSE(text.has("PWD"));
    }
    // Each refused text with a fragment its message must hold.
    const std::pair<const char*, const char*> refused[] = {
        {"postgresql://me:secret@h/db", "password in the URL"},
        {"postgresql://h/db?sslmode=disable", "more than"},
        {"postgresql://h:54x/db", "not a number"},
        {"postgresql:///db", "no host"},
        {"postgresql://h/%zz", "%XX"},
        {"just-a-name", "takes a URL"},
        {"Driver={Evil};Server=h", "driver of its own"},
        {"Server=h\n;Database=d", "control character"},
    };
    for (const auto& [given, expected] : refused) {
        try {
            cli::serverConnection(given, ServerEngine::Postgres);
            // Reaching this line means nothing was thrown, which is itself a failure.
            ADD_FAILURE() << "accepted " << given;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
            // The refusal of a URL with a password must not repeat the password.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
}
