#pragma once

#include <memory>
#include <optional>

#include "source/Source.h"
#include "source/text/TextTable.h"

namespace tessel::source::text {

// The rows of a text table, read as they are asked for. A value that does not convert to its column's type
// fails its row only: rowError() names file, line, column and value, the field holds the value as text, and
// moveNext() goes on with the next row.
class TextRowSet : public RowSet {
  public:
    // With withRows false the row set has the table's fields and no rows, and the file is not read.
    TextRowSet(TextTable table, bool withRows);

    bool eof() const override { return m_eof; }
    void moveNext() override;
    void close() override;
    double fractionRead() const override;
    const std::string& rowError() const override { return m_rowError; }

  private:
    void load();

    TextTable m_table;
    std::optional<RecordReader> m_reader;
    bool m_eof = true;
    std::string m_rowError;
    std::string m_scratch;  // for converting values, kept from row to row
};

// One row holding the largest non-NULL value of a column (NULL when there is none, or when withRows is false),
// in a field named "Expr1000".
std::unique_ptr<RowSet> maxRowSet(TextTable table, size_t column, bool withRows);

}  // namespace tessel::source::text
