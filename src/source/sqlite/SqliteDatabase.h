#pragma once

// An open SQLite file and its prepared statements, each released by its owner. A database is shared by the
// catalog, the connection and every row set made from them, so that it outlives all of its statements.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace tessel::source::sqlite {

class Database {
  public:
    // Opens the file read-only; it is never created. Fails with a SourceError naming the file when it does not
    // exist, is no file, or is no SQLite database (its schema cannot be read).
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return m_db; }
    const std::string& path() const { return m_path; }
    // The engine's message for the last failure on this connection.
    std::string lastError() const;

  private:
    std::string m_path;
    sqlite3* m_db = nullptr;
};

class Statement {
  public:
    // Prepares the SQL; fails with a SourceError quoting `shownText` (the statement as its caller wrote it).
    Statement(std::shared_ptr<Database> database, std::string_view sql, std::string_view shownText);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    void bindText(int index, std::string_view text);
    // The next row: true when there is one, false at the end. Fails with the engine's message.
    bool step();
    // The text of a column of the current row, its bytes whole; empty for NULL.
    std::string_view text(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    void finalize();

  private:
    std::shared_ptr<Database> m_database;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_shownText;
};

// The file's URI as the engine reads it: every byte outside the plain path characters percent-encoded, so
// that no file name can add options of its own, and read-only.
std::string readOnlyUri(std::string_view absolutePath);

}  // namespace tessel::source::sqlite
