#pragma once

#include <memory>
#include <string>
#include <vector>

#include "source/Source.h"
#include "source/postgres/PgSession.h"
#include "source/postgres/PgTypes.h"

namespace tessel::source::postgres {

// The rows of one statement. A query streams through a cursor, a batch of rows at a time, so memory does not
// grow with the table; the fields are refilled in place from each row's text. A value no target holds fails
// its row (rowError names table, column and value) and the rows after it go on.
class PgRowSet : public RowSet {
  public:
    // `sql` is what the server runs; `statement` what the caller asked; `origin` names where the rows come
    // from in errors ("table \"t\"", "statement \"…\"").
    PgRowSet(std::shared_ptr<Session> session, const std::string& statement, const std::string& sql,
             std::string origin);
    ~PgRowSet() override;

    bool eof() const override { return m_eof; }
    void moveNext() override;
    void close() override;
    const std::string& rowError() const override { return m_rowError; }

  private:
    void describe(int moneyScale);
    void fetchBatch();
    void readRow();

    std::shared_ptr<Session> m_session;
    std::string m_statement;
    std::string m_origin;
    std::string m_cursor;  // empty for a statement that is no query
    Result m_result;
    int m_row = 0;
    int m_rows = 0;
    bool m_lastBatch = false;
    bool m_eof = true;
    std::vector<ValueKind> m_kinds;
    std::string m_rowError;
};

}  // namespace tessel::source::postgres
