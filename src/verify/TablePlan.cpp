#include "verify/TablePlan.h"

#include <cstring>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Database.h"
#include "firebird/ParamSql.h"
#include "migrate/RowText.h"
#include "verify/EngineCast.h"

namespace tessel {

namespace {

constexpr char kNullMark = 0;
constexpr char kValueMark = 1;
constexpr size_t kHeader = 1 + sizeof(uint32_t);

// The parameters of a pump statement as the client binds them: each name once, compared without case.
std::vector<std::string> pumpParameters(const std::string& pumpSql) {
    std::vector<std::string> names;
    for (auto& name : firebird::parseParamSql(pumpSql).names) {
        bool seen = false;
        for (const auto& n : names) {
            seen = seen || equalsIgnoreCase(n, name);
        }
        if (!seen) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Starts a column's piece: the value mark and room for the length.
size_t beginPiece(std::string& bytes) {
    bytes.push_back(kValueMark);
    bytes.append(sizeof(uint32_t), '\0');
    return bytes.size();
}

void endPiece(std::string& bytes, size_t start) {
    const auto length = static_cast<uint32_t>(bytes.size() - start);
    std::memcpy(bytes.data() + start - sizeof length, &length, sizeof length);
}

}  // namespace

TTablePlan::TTablePlan(const TConvertInfo& info, const TDefaultRules& rules, const std::string& pumpTag,
                       const std::string& pumpSql, const source::RowSet& rows, const TTargetTable& target,
                       firebird::Database& database, firebird::Transaction& transaction)
    : m_sourceTable(PumpSourceName(pumpTag)), m_tableName(PumpTableName(pumpTag)), m_targetTable(target.name) {
    const int dialect = database.sqlDialect();
    for (size_t i = 0; i < rows.fieldCount(); ++i) {
        m_fieldNames.push_back(rows.field(i).name);
    }
    std::string selectList;
    for (const std::string& param : pumpParameters(pumpSql)) {
        const std::string sourceName = info.SourceColumnName(m_sourceTable, param);
        const int field = rows.fieldIndex(sourceName);
        if (field < 0) {
            throw Exception(Format("The source table %s has no column %s for the parameter %s of its pump statement",
                                   m_sourceTable, sourceName, param));
        }
        const TTargetColumn* targetColumn = FindTargetColumn(target, param);
        if (targetColumn == nullptr) {
            throw Exception(Format("The target table %s has no column %s", target.name, param));
        }
        std::string why;
        const auto form = FindValueForm(*targetColumn, &why);
        if (!form) {
            m_columnsNotCompared.push_back({targetColumn->name, why});
            continue;
        }
        TTextCast* cast = nullptr;
        if (*form != TValueForm::Text && *form != TValueForm::FixedText && *form != TValueForm::Bytes &&
            *form != TValueForm::FixedBytes) {
            m_casts.push_back(MakeEngineCast(database, transaction, target.name, targetColumn->name, dialect));
            cast = m_casts.back().get();
        }
        const source::Field& f = rows.field(static_cast<size_t>(field));
        std::string rule;
        const bool hasRule = rules.find(m_tableName, f.name, rule);
        m_columns.push_back(
            {f.name, targetColumn->name, field, TColumnCanon(*targetColumn, f.type, hasRule ? &rule : nullptr, cast)});
        selectList += (selectList.empty() ? "" : ", ") + TargetNameInSql(targetColumn->name, dialect);
    }
    if (m_columns.empty() && m_columnsNotCompared.empty()) {
        throw Exception(Format("The pump statement of %s names no column", m_sourceTable));
    }
    // With every column left out, the rows are still counted.
    m_targetSelect = "SELECT " + (selectList.empty() ? std::string("1") : selectList) + " FROM " +
                     TargetNameInSql(target.name, dialect);
    for (const auto& keyName : target.primaryKey) {
        size_t i = 0;
        while (i < m_columns.size() && m_columns[i].targetName != keyName) {
            ++i;
        }
        if (i == m_columns.size()) {
            // A key column the pump does not fill (an auto-number of the target), or one left out: rows pair by
            // their values.
            m_keyColumns.clear();
            break;
        }
        m_keyColumns.push_back(i);
    }
}

void TTablePlan::checkSameFields(const source::RowSet& rows) const {
    bool same = rows.fieldCount() == m_fieldNames.size();
    for (size_t i = 0; same && i < m_fieldNames.size(); ++i) {
        same = rows.field(i).name == m_fieldNames[i];
    }
    if (!same) {
        throw Exception(Format("The columns of the source table %s changed while it was verified", m_sourceTable));
    }
}

void TTablePlan::encodeSource(const source::RowSet& rows, TRowBytes& row) const {
    row.bytes.clear();
    row.ends.clear();
    for (const Column& c : m_columns) {
        const size_t start = beginPiece(row.bytes);
        if (c.canon.appendSource(rows.field(static_cast<size_t>(c.sourceField)).value, row.bytes)) {
            endPiece(row.bytes, start);
        } else {
            row.bytes.resize(start - kHeader);
            row.bytes.push_back(kNullMark);
        }
        row.ends.push_back(static_cast<uint32_t>(row.bytes.size()));
    }
}

void TTablePlan::encodeTarget(firebird::Query& query, TRowBytes& row) const {
    row.bytes.clear();
    row.ends.clear();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (query.isNull(i)) {
            row.bytes.push_back(kNullMark);
        } else {
            const size_t start = beginPiece(row.bytes);
            m_columns[i].canon.appendTarget(query.asText(i), row.bytes);
            endPiece(row.bytes, start);
        }
        row.ends.push_back(static_cast<uint32_t>(row.bytes.size()));
    }
}

THash128 TTablePlan::keyHash(TRowBytes& row) const {
    if (m_keyColumns.empty()) {
        return HashBytes(row.bytes);
    }
    row.key.clear();
    for (size_t column : m_keyColumns) {
        const uint32_t begin = column == 0 ? 0 : row.ends[column - 1];
        row.key.append(row.bytes, begin, row.ends[column] - begin);
    }
    return HashBytes(row.key);
}

std::optional<std::string> TTablePlan::columnValue(const TRowBytes& row, size_t column) {
    const uint32_t begin = column == 0 ? 0 : row.ends[column - 1];
    if (row.bytes[begin] == kNullMark) {
        return std::nullopt;
    }
    return row.bytes.substr(begin + kHeader, row.ends[column] - begin - kHeader);
}

}  // namespace tessel
