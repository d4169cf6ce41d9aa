#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "source/Source.h"
#include "source/odbc/OdbcSession.h"
#include "source/odbc/OdbcTypes.h"

namespace tessel::source::odbc {

// A forward-only result of one statement. Each fetch refills the fields in place; per-column scratch buffers
// grow to the longest value met and are then reused, so streaming a table allocates nothing per row.
class OdbcRowSet : public RowSet {
  public:
    OdbcRowSet(std::shared_ptr<Session> session, const std::string& statement);
    ~OdbcRowSet() override;

    bool eof() const override { return m_eof; }
    void moveNext() override;
    void close() override;

  private:
    void describe();
    // For a SQLite SELECT * of a table: its columns' types from their declarations, by name.
    std::unordered_map<std::string, OdbcTypeInfo> declaredSqliteTypes(std::string table) const;
    void fetch();
    void readColumn(size_t index);
    // Reads a text or binary value in pieces into the column's scratch buffer; false for NULL.
    bool readLong(size_t index, SQLSMALLINT cType);

    std::shared_ptr<Session> m_session;
    std::string m_statement;
    Handle m_stmt;
    std::vector<FetchKind> m_fetch;
    std::vector<std::vector<char>> m_scratch;
    size_t m_scratchLength = 0;
    bool m_eof = true;
};

}  // namespace tessel::source::odbc
