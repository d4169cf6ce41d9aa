#pragma once

// SQLite source files for tests: made with the sqlite3 shell, read through the SQLite3 ODBC driver.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessel::testing {

// Builds a SQLite file from a script (kept next to it as "<file>.sql"); a failing shell fails the test.
inline void makeSqlite(const std::filesystem::path& file, const std::string& script) {
    const std::string scriptFile = file.string() + ".sql";
    std::ofstream(scriptFile) << script;
    const std::string command = "sqlite3 '" + file.string() + "' < '" + scriptFile + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::string sqliteConnection(const std::filesystem::path& file) {
    return "Provider=MSDASQL.1;Driver={SQLite3};Database=" + file.string();
}

}  // namespace tessel::testing
