#pragma once

// SQLite source files for tests: made with the sqlite3 shell, and read back with the engine's own C library
// for expectations that do not come from the reader under test.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// One value as the engine keeps it: its storage class and the value of that class.
struct RawValue {
    int storage = SQLITE_NULL;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // text or blob, whole
};
using RawRows = std::vector<std::vector<RawValue>>;

// The rows of a query, read with the C library directly (read-only).
inline RawRows sqliteRawRows(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        throw std::runtime_error("cannot open " + file.string());
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_stmt* rawStmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &rawStmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(rawStmt, sqlite3_finalize);
    RawRows rows;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
            RawValue v;
            v.storage = sqlite3_column_type(stmt.get(), i);
            if (v.storage == SQLITE_INTEGER) {
                v.integer = sqlite3_column_int64(stmt.get(), i);
            } else if (v.storage == SQLITE_FLOAT) {
                v.real = sqlite3_column_double(stmt.get(), i);
            } else if (v.storage == SQLITE_BLOB) {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt.get(), i));
                v.bytes.assign(data == nullptr ? "" : data, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), i)));
            } else if (v.storage == SQLITE_TEXT) {
                const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
                v.bytes.assign(data, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), i)));
            }
            row.push_back(std::move(v));
        }
    }
    return rows;
}

}  // namespace tessel::testing
