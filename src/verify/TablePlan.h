#pragma once

// How one migrated table is compared: which source field feeds which target column (the pump statement's
// parameters, mapped back to source columns as the pump maps them), each column's canonical form, the key
// that pairs rows, and the SELECT that reads the target. Settled once per table; turning a row into bytes
// afterwards reuses the same buffers row after row.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firebird/Query.h"
#include "source/Source.h"
#include "verify/CanonicalValue.h"
#include "verify/RowDigest.h"
#include "verify/TargetCatalog.h"
#include "verify/VerifyOutcome.h"

namespace tessel {

class TConvertInfo;
class TDefaultRules;

// One row in canonical bytes: every compared column as a NULL mark, or a value mark, a 4-byte length and the
// bytes; `ends` holds where each column's piece ends.
struct TRowBytes {
    std::string bytes;
    std::vector<uint32_t> ends;
    std::string key;  // the key columns' pieces, one after the other (the key hash's buffer)
};

class TTablePlan {
  public:
    struct Column {
        std::string sourceName;
        std::string targetName;
        int sourceField = -1;
        TColumnCanon canon;
    };

    // From the pump script of a table, the source's row set of that table (its fields) and the target's
    // catalog. Fails with a message that names the table and the column when the two sides do not fit. A
    // column of a type the comparison has no form for is left out and named in columnsNotCompared(). The
    // database and transaction convert source texts into typed columns as the load did.
    TTablePlan(const TConvertInfo& info, const TDefaultRules& rules, const std::string& pumpTag,
               const std::string& pumpSql, const source::RowSet& rows, const TTargetTable& target,
               firebird::Database& database, firebird::Transaction& transaction);
    TTablePlan(const TTablePlan&) = delete;
    TTablePlan& operator=(const TTablePlan&) = delete;

    const std::string& sourceTable() const { return m_sourceTable; }
    const std::string& tableName() const { return m_tableName; }
    const std::string& targetTable() const { return m_targetTable; }
    const std::vector<Column>& columns() const { return m_columns; }
    // The target's primary key columns, as positions in columns(); empty: rows pair by all their values.
    const std::vector<size_t>& keyColumns() const { return m_keyColumns; }
    const std::string& targetSelect() const { return m_targetSelect; }
    const std::vector<TColumnNotCompared>& columnsNotCompared() const { return m_columnsNotCompared; }

    // Checks that a row set opened again for another pass still has the fields the plan was made for.
    void checkSameFields(const source::RowSet& rows) const;

    void encodeSource(const source::RowSet& rows, TRowBytes& row) const;
    // From the current row of the target SELECT.
    void encodeTarget(firebird::Query& query, TRowBytes& row) const;
    // The hash of the key columns' bytes (of the whole row without a key).
    THash128 keyHash(TRowBytes& row) const;

    // A column's value of an encoded row: nothing for NULL, else its canonical bytes.
    static std::optional<std::string> columnValue(const TRowBytes& row, size_t column);

  private:
    std::string m_sourceTable;                        // as the pump reads it
    std::string m_tableName;                          // as the pump's progress and rules name it
    std::string m_targetTable;                        // as the target's catalog stores it
    std::vector<std::unique_ptr<TTextCast>> m_casts;  // the columns' canons point at them
    std::vector<Column> m_columns;
    std::vector<TColumnNotCompared> m_columnsNotCompared;
    std::vector<std::string> m_fieldNames;
    std::vector<size_t> m_keyColumns;
    std::string m_targetSelect;
};

}  // namespace tessel
