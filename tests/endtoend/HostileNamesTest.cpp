// A SQLite source whose names try to take over the script file and the target: after generate, save, load
// and run, the target holds exactly the source's rows, nothing else ran and no file outside the target changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "EndToEndUtil.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// Files of a folder with a hash of their contents, less those the test's program runs write.
std::map<std::string, size_t> folderState(const std::filesystem::path& folder, const std::string& target) {
    std::map<std::string, size_t> state;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.path() == target || name == "stdout.txt" || name == "stderr.txt" ||
            name == "errors.txt") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        state[entry.path().string()] = std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return state;
}

// A name as the sqlite3 shell takes it: in double quotes, which keep line breaks inside the name.
std::string sqliteName(const std::string& name) {
    return '"' + replaceAll(name, "\"", "\"\"") + '"';
}

class HostileNames : public ::testing::TestWithParam<TMapMethod> {};

TEST_P(HostileNames, NothingButTheRowsReachTheTarget) {
    TempFolder folder;
    // The connection text carries the folder: a "*/" and a tab in it must not end a line or a comment.
    const std::filesystem::path sourceFolder = folder / "src */\tq";
    std::filesystem::create_directories(sourceFolder);
    const std::string sourceFile = (sourceFolder / "shop.db").string();
    const std::string targetFile = (folder / "shop.fdb").string();
    const std::string victim = (folder / "victim.txt").string();
    std::ofstream(victim) << "keep me";

    const std::string indexName = "ix */\n/* KEY: (customers) */\nDELETE FROM customers\n/* z:";
    const std::string settingsTable = "zz\nIBFileName=" + victim + "\nOutputFileName=";
    const std::string breakColumn = "c\n/* KEY: (sentinel) */\nDELETE FROM sentinel;";
    const std::string longTable(200, 'L');
    const std::vector<std::string> tables = {"customers", settingsTable, "a b", "a_b", longTable, "sentinel"};
    makeSqlite(sourceFile,
               "CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(20));\n"
               "INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bo');\n"
               "CREATE INDEX " +
                   sqliteName(indexName) +
                   " ON customers (name);\n"
                   "CREATE TABLE " +
                   sqliteName(settingsTable) + " (id INTEGER PRIMARY KEY, " + sqliteName(breakColumn) +
                   " VARCHAR(20), cust INTEGER REFERENCES customers (id));\n"
                   "INSERT INTO " +
                   sqliteName(settingsTable) +
                   " VALUES (1, 'one', 2);\n"
                   "CREATE TABLE \"a b\" (id INTEGER PRIMARY KEY, \"x y\" INTEGER);\n"
                   "INSERT INTO \"a b\" VALUES (1, 10), (2, 20);\n"
                   "CREATE TABLE a_b (id INTEGER PRIMARY KEY, x_y INTEGER, \"x y\" INTEGER);\n"
                   "INSERT INTO a_b VALUES (5, 50, 51);\n"
                   "CREATE TABLE " +
                   longTable +
                   " (id INTEGER PRIMARY KEY);\n"
                   "INSERT INTO " +
                   longTable +
                   " VALUES (7);\n"
                   "CREATE TABLE sentinel (id INTEGER PRIMARY KEY);\n"
                   "INSERT INTO sentinel VALUES (1), (2), (3);\n");

    TConvertInfo info;
    info.SourceConnectionString = sqliteConnection(sourceFile);
    info.IBFileName = targetFile;
    info.IBUserName = "SYSDBA";
    info.CharSet = "UTF8";
    info.MapMethods = TMapMethods{GetParam()};
    info.UseDialect3 = true;
    info.DeleteExisting = true;
    info.RestrictToTables = tables;
    const std::string settings = (folder / "settings.sql").string();
    const std::string script = (folder / "shop.sql").string();
    info.SaveScriptFile(settings);
    ProgramResult generated = runCli({"generate", settings, script}, folder);
    ASSERT_EQ(generated.status, 0) << generated.out << generated.err;
    const auto before = folderState(folder.path(), targetFile);
    ProgramResult run = runCli({"run", script, "--errors", (folder / "errors.txt").string()}, folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err.substr(0, 2000);

    // Every file but the target is as it was, and none appeared.
    EXPECT_TRUE(folderState(folder.path(), targetFile) == before);
    EXPECT_EQ(readLines(victim), (std::vector<std::string>{"keep me"}));

    TConvertInfo saved;
    saved.LoadScriptFile(script);
    // The names round-trip: the settings, the restriction list and the connection text read back the same.
    EXPECT_EQ(saved.IBFileName, targetFile);
    EXPECT_EQ(saved.RestrictToTables, tables);
    EXPECT_NE(saved.SourceConnectionString.find(sourceFile), std::string::npos);
    std::vector<std::string> indexTags;
    for (const auto& section : sections(saved, "INDEX")) {
        indexTags.push_back(section.tag);
    }
    EXPECT_NE(std::find(indexTags.begin(), indexTags.end(),
                        "INDEX (" + saved.MapTableName("customers", false) + "): " + indexName),
              indexTags.end());
    EXPECT_EQ(sections(saved, "KEY").size(), 1u);

    // Exactly the source's rows, each table under its own unique name of at most 31 bytes.
    saved.MapMethods = TMapMethods{GetParam()};
    TargetReader target(targetFile, 3);
    auto rowsOf = [&](const std::string& table, const std::vector<std::string>& columns) {
        std::vector<std::string> targetColumns;
        for (const auto& column : columns) {
            targetColumns.push_back(saved.MapColumnName(table, column, false));
        }
        return target.rows("SELECT " + join(targetColumns, ", ") + " FROM " + saved.MapTableName(table, false) +
                           " ORDER BY 1");
    };
    std::set<std::string> targetNames;
    for (const auto& table : tables) {
        const std::string name = saved.NameMap().MapTable(table);
        EXPECT_LE(name.size(), 31u) << name;
        EXPECT_EQ(name.find_first_of("\r\n"), std::string::npos);
        targetNames.insert(toUpperAscii(name));
    }
    EXPECT_EQ(targetNames.size(), tables.size());
    EXPECT_EQ(rowsOf("customers", {"id", "name"}), (Rows{{"1", "Ann"}, {"2", "Bo"}}));
    EXPECT_EQ(rowsOf(settingsTable, {"id", breakColumn, "cust"}), (Rows{{"1", "one", "2"}}));
    EXPECT_EQ(rowsOf("a b", {"id", "x y"}), (Rows{{"1", "10"}, {"2", "20"}}));
    EXPECT_EQ(rowsOf("a_b", {"id", "x_y", "x y"}), (Rows{{"5", "50", "51"}}));
    EXPECT_EQ(rowsOf(longTable, {"id"}), (Rows{{"7"}}));
    EXPECT_EQ(rowsOf("sentinel", {"id"}), (Rows{{"1"}, {"2"}, {"3"}}));
    // The foreign key made from the hostile table's section holds.
    EXPECT_THROW(target.execute("INSERT INTO " + saved.MapTableName(settingsTable, false) + " (" +
                                saved.MapColumnName(settingsTable, "id", false) + ", " +
                                saved.MapColumnName(settingsTable, "cust", false) + ") VALUES (9, 99)"),
                 Exception);
}

INSTANTIATE_TEST_SUITE_P(Methods, HostileNames, ::testing::Values(mmUnderscores, mmUseQuoted));

}  // namespace
