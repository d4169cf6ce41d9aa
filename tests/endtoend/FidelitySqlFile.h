#pragma once

// The SQL-file half of a fidelity test: the script the database run used runs again into one SQL file that creates
// its own database, isql loads it into an empty one, and that target is compared with the database run's, value
// for value, with the counts the file run printed.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EndToEndUtil.h"
#include "migrate/IsqlRun.h"
#include "migrate/SqlFileLoad.h"

namespace tessel::testing {

// The rows a `tessel-cli run --json` report says it wrote, by target table.
inline std::map<std::string, int64_t> writtenRowsOfJson(const std::string& json) {
    std::map<std::string, int64_t> written;
    const std::string targetKey = "\"target\":";
    const std::string writtenKey = "\"rowsWritten\":";
    for (size_t at = json.find(targetKey); at != std::string::npos; at = json.find(targetKey, at)) {
        at = json.find('"', at + targetKey.size());
        std::string name;
        for (++at; at < json.size() && json[at] != '"'; ++at) {
            if (json[at] == '\\') {
                ++at;
            }
            name += json[at];
        }
        const size_t count = json.find(writtenKey, at);
        if (count == std::string::npos) {
            break;
        }
        written[name] = std::stoll(json.substr(count + writtenKey.size()));
    }
    return written;
}

// The rows a `tessel-cli run --json` report says failed, over all tables.
inline int64_t failedRowsOfJson(const std::string& json) {
    int64_t failed = 0;
    const std::string key = "\"rowsFailed\":";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        failed += std::stoll(json.substr(at + key.size()));
    }
    return failed;
}

// Runs `script` again (the one whose database run filled `stored` and printed `storedJson` with --json) into an SQL
// file with CreateDatabase, loads the file with isql and expects the loaded target to equal `stored`, the file run
// to fail as many rows, and each table to hold the rows the file run printed as written.
inline void expectSqlFileLoadsAsStored(const std::string& script, const std::string& stored,
                                       const std::string& storedJson, int dialect, const TempFolder& folder) {
    const std::string sqlFile = (folder / "target.sql").string();
    const std::string loaded = (folder / "loaded.fdb").string();
    ProgramResult run =
        runCli({"run", script, "--json", "--set", "OutputType=otText", "--set", "OutputFileName=" + sqlFile, "--set",
                "CreateDatabase=True", "--set", "IBFileName=" + loaded},
               folder);
    ASSERT_TRUE(std::filesystem::exists(sqlFile)) << run.out << run.err;
    EXPECT_EQ(runIsql("", sqlFile), "") << "isql refused a statement or row of the file";
    expectSameTargets(stored, loaded, dialect);

    const auto written = writtenRowsOfJson(run.out);
    EXPECT_FALSE(written.empty()) << run.out;
    const TargetTables tables = readTargetTables(loaded, dialect);
    for (const auto& [table, rows] : written) {
        const Rows* loadedRows = findTargetTable(tables, table);
        ASSERT_NE(loadedRows, nullptr) << "no table " << table << " after the load";
        EXPECT_EQ(static_cast<int64_t>(loadedRows->size()), rows) << table;
    }
    EXPECT_EQ(failedRowsOfJson(run.out), failedRowsOfJson(storedJson))
        << "the file run fails other rows than the database run\n"
        << run.out;
    dropTestDatabase(loaded);
}

}  // namespace tessel::testing
