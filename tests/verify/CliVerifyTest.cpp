// tessel-cli verify and run --verify as a user runs them: a child process over a saved script file.

#include <gtest/gtest.h>

#include "endtoend/EndToEndUtil.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

void changeTarget(const std::string& file, const std::vector<std::string>& statements) {
    auto db = connectTestUser(file, 3, "UTF8");
    firebird::Transaction tr(*db);
    tr.start();
    for (const auto& sql : statements) {
        firebird::Query q(*db, tr);
        q.setSql(sql);
        q.executeImmediate();
    }
    tr.commit();
}

TEST(VerifyCommand, RunVerifiesCleanAndVerifyNamesTheRowsChangedAfterwards) {
    TempFolder folder;
    const std::string sourceFile = (folder / "shop.db").string();
    const std::string targetFile = (folder / "shop.fdb").string();
    const std::string script = (folder / "shop.sql").string();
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
    info.GenerateScripts();
    info.SaveScriptFile(script);

    const ProgramResult run = runCli({"run", script, "--verify", "-q"}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Verification:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Every table matches (1)."), std::string::npos) << run.out;

    changeTarget(targetFile, {"UPDATE customers SET name = 'Bob' WHERE id = 2", "DELETE FROM customers WHERE id = 3",
                              "INSERT INTO customers (id, name) VALUES (9, 'New')"});
    const ProgramResult verify = runCli({"verify", script}, folder);
    EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
    EXPECT_NE(verify.err.find("Verifying customers..."), std::string::npos) << verify.err;
    for (const char* expected :
         {"customers: 3 differing rows", "ID=2: values differ", "NAME: source \"Bo\", target \"Bob\"",
          "ID=3: only in the source", "ID=9: only in the target", "0 of 1 table compared matches."}) {
        EXPECT_NE(verify.out.find(expected), std::string::npos) << expected << "\n" << verify.out;
    }

    const ProgramResult json = runCli({"verify", script, "--json", "-q", "--max-rows", "1"}, folder);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out.rfind("{\"ok\":false,", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"differingRows\":3"), std::string::npos) << json.out;
    EXPECT_EQ(json.err, "");

    EXPECT_EQ(runCli({"verify"}, folder).status, 2);
    EXPECT_EQ(runCli({"verify", script, "--max-rows", "many"}, folder).status, 2);
    const ProgramResult missing = runCli({"verify", (folder / "missing.sql").string()}, folder);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing.sql"), std::string::npos) << missing.err;
}

}  // namespace
