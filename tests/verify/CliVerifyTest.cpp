// tessel-cli verify and run --verify as a user runs them: a child process over a saved script file.

#include <gtest/gtest.h>

#include "core/TextFile.h"
#include "endtoend/EndToEndUtil.h"
#include "migrate/RowText.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// Runs every statement in one transaction and commits once at the end, so the child process
// started afterwards sees all of the changes together; a statement that throws leaves the commit
// unreached.
void changeTarget(const std::string& file, const std::vector<std::string>& statements) {
    auto db = connectTestUser(file, 3, "UTF8");
    firebird::Transaction tr(*db);
    tr.start();
    for (const auto& sql : statements) {
        firebird::Query q(*db, tr);
        q.setSql(sql);
        q.executeImmediate();
    }
    // The changes reach the database the next child process opens only once they are committed
    // here.
    tr.commit();
}

TEST(VerifyCommand, RunVerifiesCleanAndVerifyNamesTheRowsChangedAfterwards) {
    TempFolder folder;
    const std::string sourceFile = (folder / "shop.db").string();
    const std::string targetFile = (folder / "shop.fdb").string();
    const std::string script = (folder / "shop.sql").string();
    // Three rows give one of each Boolean case: true, NULL and false.
    makeSqlite(sourceFile,
               "CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), vip BOOLEAN);\n"
               "INSERT INTO customers VALUES (1, 'Ann', 1), (2, 'Bo', NULL), (3, 'Cy', 0);\n");
    TConvertInfo info;
    info.SourceConnectionString = sqliteConnection(sourceFile);
    info.IBFileName = targetFile;
    info.IBUserName = "SYSDBA";
    info.CharSet = "UTF8";
    info.MapMethods = TMapMethods{mmUnderscores};
    info.UseDialect3 = true;
    // SaveScriptFile writes the scripts GenerateScripts produced, so the generation must come
    // first; the saved file is all the child process gets.
    info.GenerateScripts();
    info.SaveScriptFile(script);

    // Loads the target and then verifies it in the same run; "(1)" counts the single customers
    // table.
    const ProgramResult run = runCli({"run", script, "--verify", "--progress", "lines"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Verification:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Every table matches (1)."), std::string::npos) << run.out;

    // One update, one delete and one insert yield three differing rows, one of each kind: ID=2
    // values differ, ID=3 only in the source, ID=9 only in the target.
    changeTarget(targetFile, {"UPDATE customers SET name = 'Bob' WHERE id = 2", "DELETE FROM customers WHERE id = 3",
                              "INSERT INTO customers (id, name) VALUES (9, 'New')"});
    const ProgramResult verify = runCli({"verify", script}, folder);
    // Exit status 1 means the verification ran and found differences, and the same status is used
    // for a script file that cannot be read; status 2 is for a command line that is refused.
    EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
    // The per-table progress line goes to stderr, while the report checked below goes to stdout.
    EXPECT_NE(verify.err.find("Verifying customers..."), std::string::npos) << verify.err;
    for (const char* expected :
         {"customers: 3 differing rows", "ID=2: values differ", "NAME: source \"Bo\", target \"Bob\"",
          "ID=3: only in the source", "ID=9: only in the target", "0 of 1 table compared matches."}) {
        EXPECT_NE(verify.out.find(expected), std::string::npos) << expected << "\n" << verify.out;
    }

    // --max-rows 1 limits how many differing rows are listed, not how many are counted:
    // differingRows stays 3. -q leaves stderr empty, so stdout holds only the JSON.
    const ProgramResult json = runCli({"verify", script, "--json", "-q", "--max-rows", "1"}, folder);
    EXPECT_EQ(json.status, 1);
    // rfind with position 0 finds the text only at the start, so this checks that the output
    // begins with the JSON object.
    EXPECT_EQ(json.out.rfind("{\"ok\":false,", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"differingRows\":3"), std::string::npos) << json.out;
    EXPECT_EQ(json.err, "");

    // A missing script argument and a --max-rows value that is no number are both refused with
    // status 2.
    EXPECT_EQ(runCli({"verify"}, folder).status, 2);
    EXPECT_EQ(runCli({"verify", script, "--max-rows", "many"}, folder).status, 2);
    const ProgramResult missing = runCli({"verify", (folder / "missing.sql").string()}, folder);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing.sql"), std::string::npos) << missing.err;
}

// A folder of text files, one file selected, whose script file a user edited to load a text column as a DATE:
// the dates the engine read from the text are no difference, and the table left out is named with its
// reason, in the text and in the JSON.
TEST(VerifyCommand, NamesTheTableLeftOutAndComparesDatesAsTheEngineReadThem) {
    TempFolder folder;
    const auto csv = folder / "csv";
    std::filesystem::create_directories(csv);
    // The same day in three text layouts; after the edit below, all three must land as one DATE
    // value.
    writeLines(csv / "sales.csv", {"id,item,sold", "1,Tea,12/31/2024", "2,Cake,31.12.2024", "3,Bread,2024-12-31"});
    writeLines(csv / "notes.csv", {"id,note", "1,later"});
    // Schema.ini types sold as Char Width 10, so the generated table script declares it
    // VARCHAR(10), which the loop below looks for.
    writeLines(csv / "Schema.ini",
               {"[sales.csv]", "ColNameHeader=True", "Format=CSVDelimited", "Col1=id Integer",
                "Col2=item Char Width 20", "Col3=sold Char Width 10", "[notes.csv]", "ColNameHeader=True",
                "Format=CSVDelimited", "Col1=id Integer", "Col2=note Char Width 20"});
    const std::string script = (folder / "sales.sql").string();
    TConvertInfo info;
    info.SourceConnectionString =
        "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions List=.csv;DBQ=" + csv.string();
    info.IBFileName = (folder / "sales.fdb").string();
    info.IBUserName = "SYSDBA";
    info.CharSet = "UTF8";
    info.MapMethods = TMapMethods{mmUnderscores};
    info.UseDialect3 = true;
    // The first generation only finds the pump tag for sales.csv; PumpSourceName takes the source
    // name out of that tag.
    info.GenerateScripts();
    std::string sales;
    for (const auto& s : info.Scripts()) {
        if (s.tag.starts_with(kPumpTag) && s.tag.find("sales") != std::string::npos) {
            sales = PumpSourceName(s.tag);
        }
    }
    ASSERT_NE(sales, "");
    // Restricting to sales and generating again leaves notes.csv without scripts, which the
    // verification reports as "not selected".
    info.RestrictToTables = {sales};
    info.GenerateScripts();
    bool edited = false;
    for (auto& s : info.Scripts()) {
        for (auto& line : s.lines) {
            // Only TABLE: scripts are edited; the 11 characters of "VARCHAR(10)" become "DATE",
            // e.g. "sold VARCHAR(10)" turns into "sold DATE".
            if (s.tag.starts_with("TABLE: ") && line.find("sold VARCHAR(10)") != std::string::npos) {
                line.replace(line.find("VARCHAR(10)"), 11, "DATE");
                edited = true;
            }
        }
    }
    // Without this check, a change in the generated text would leave sold a text column and the
    // test would no longer exercise dates.
    ASSERT_TRUE(edited);
    info.SaveScriptFile(script);

    const ProgramResult run = runCli({"run", script, "--verify", "--progress", "lines"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const char* expected : {"notes.csv: not compared: not selected",
                                 "Every table compared matches: 1 by its rows; 1 table not compared."}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    // DISTINCT returns a single row only if all three layouts were stored as the same date.
    EXPECT_EQ(readRows(info.IBFileName, 3, "SELECT DISTINCT SOLD FROM SALES_CSV"), (Rows{{"2024-12-31"}}));
    const ProgramResult json = runCli({"verify", script, "--json", "-q"}, folder);
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    EXPECT_EQ(json.out.rfind("{\"ok\":true,", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"status\":\"not compared\",\"failure\":\"\",\"reason\":\"not selected\""),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"status\":\"equal\""), std::string::npos) << json.out;
}

}  // namespace

TEST(VerifyCommand, JobsLoadAndCompareSideBySideAndABadCountIsRefused) {
    TempFolder folder;
    const std::string sourceFile = (folder / "shop.db").string();
    const std::string script = (folder / "shop.sql").string();
    makeSqlite(sourceFile,
               "CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40));\n"
               "INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bo');\n"
               "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers (id));\n"
               "INSERT INTO orders VALUES (10, 1), (11, 2), (12, 2);\n"
               "CREATE TABLE notes (id INTEGER PRIMARY KEY, what TEXT);\n"
               "INSERT INTO notes VALUES (1, 'x');\n");
    TConvertInfo info;
    info.SourceConnectionString = sqliteConnection(sourceFile);
    info.IBFileName = (folder / "shop.fdb").string();
    info.IBUserName = "SYSDBA";
    info.CharSet = "UTF8";
    info.UseDialect3 = true;
    info.GenerateScripts();
    info.SaveScriptFile(script);

    // Each value is either outside 1 to 64 or not a whole number; run and verify refuse them
    // alike, with status 2.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"run", script, "--jobs", "0"},
                                                 {"run", script, "--jobs", "-1"},
                                                 {"run", script, "--jobs", "100000"},
                                                 {"run", script, "--jobs", "many"},
                                                 {"verify", script, "--jobs", "0"},
                                                 {"verify", script, "--jobs", "2.5"}}) {
        const ProgramResult refused = runCli(args, folder);
        EXPECT_EQ(refused.status, 2) << args[0] << " " << args[3] << ": " << refused.err;
        EXPECT_NE(refused.err.find("--jobs: \"" + args[3] + "\" is not a number of tables from 1 to 64"),
                  std::string::npos)
            << refused.err;
    }
    // No refused run created the target, so the value is checked before anything is loaded.
    EXPECT_FALSE(std::filesystem::exists(folder / "shop.fdb"));

    // Three jobs for three tables on the load; the verify below uses two jobs, fewer than the
    // tables, and still reports all three.
    const ProgramResult run = runCli({"run", script, "--jobs", "3", "--verify", "--progress", "lines"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Every table matches (3)."), std::string::npos) << run.out;
    const ProgramResult verify = runCli({"verify", script, "--jobs", "2", "-q"}, folder);
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("Every table matches (3)."), std::string::npos) << verify.out;
}
