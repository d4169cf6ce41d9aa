#pragma once

#include <memory>
#include <string>
#include <vector>

#include "source/Source.h"
#include "source/sqlite/SqliteDatabase.h"
#include "source/sqlite/SqliteTypes.h"

namespace tessel::source::sqlite {

// A forward-only result, one step of the engine per row. Each row refills the fields in place by each
// value's storage class; a value its column's type cannot hold exactly fails its row alone (rowError), and
// its field then holds the value as a message shows it.
class SqliteRowSet : public RowSet {
  public:
    // `sql` runs; `shownText` is the statement as its caller wrote it and `origin` what the rows come from
    // ("table \"t\""), both for messages. A result column of a table's column is read as the column is declared;
    // one without a declared type as text when `untypedAsText` is set (the columns of a table, as the catalog
    // describes them), else each value as its storage class gives it (a computed MAX).
    SqliteRowSet(std::shared_ptr<Database> database, const std::string& sql, const std::string& shownText,
                 std::string origin, bool untypedAsText);

    bool eof() const override { return m_eof; }
    void moveNext() override;
    void close() override;
    const std::string& rowError() const override { return m_error; }

  private:
    void readRow();
    void fail(size_t index, const char* why);

    Statement m_stmt;
    std::vector<SqliteType> m_types;
    std::string m_origin;
    std::string m_error;
    bool m_eof = true;
};

}  // namespace tessel::source::sqlite
