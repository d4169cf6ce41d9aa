#include "firebird/BlockInsert.h"

#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/FbError.h"
#include "firebird/ParamSql.h"

namespace tessel::firebird {

namespace {

std::string variableName(size_t row, size_t param) {
    return "R" + std::to_string(row) + "_" + std::to_string(param);
}

// The bytes a parameter takes in the input message: its value, a NULL indicator, alignment.
size_t messageBytes(const Query::InputType& type) {
    size_t bytes = static_cast<size_t>(std::max<short>(type.length, 8));
    if (type.type == SQL_VARYING) {
        bytes += 2;
    }
    return (bytes + 2 + 7) / 8 * 8;
}

}  // namespace

BlockInsert::BlockInsert(Query& single, size_t rowsWanted) : m_single(single) {
    size_t rowBytes = 0;
    for (size_t j = 0; j < single.paramCount(); ++j) {
        const Query::InputType type = single.inputType(j);
        m_types.push_back(declaredType(type));
        if (m_types.back().empty()) {
            return;  // capacity 0: a type the block cannot declare
        }
        rowBytes += messageBytes(type);
    }
    if (m_types.empty()) {
        return;
    }
    const size_t rowTextBytes = rowText(rowsWanted, false).size() + rowText(rowsWanted, true).size();
    const size_t capacity = std::min({rowsWanted, kMaxMessageBytes / rowBytes, kMaxTextBytes / rowTextBytes});
    if (capacity < 2) {
        return;
    }
    m_values.reserve(capacity * m_types.size());
    for (size_t i = 0; i < capacity * m_types.size(); ++i) {
        m_values.emplace_back(single.param(i % m_types.size()).name());
    }
    m_capacity = capacity;
}

std::string BlockInsert::declaredType(const Query::InputType& type) {
    switch (type.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            if (type.scale < 0) {
                const int precision = type.type == SQL_SHORT ? 4 : type.type == SQL_LONG ? 9 : 18;
                return Format("NUMERIC(%d, %d)", precision, -type.scale);
            }
            return type.type == SQL_SHORT ? "SMALLINT" : type.type == SQL_LONG ? "INTEGER" : "BIGINT";
        }
        case SQL_FLOAT:
            return "FLOAT";
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return "DOUBLE PRECISION";
        case SQL_TIMESTAMP:
            return "TIMESTAMP";
        case SQL_TYPE_DATE:
            return "DATE";
        case SQL_TYPE_TIME:
            return "TIME";
        case SQL_BOOLEAN:
            return "BOOLEAN";
        case SQL_BLOB:
            return Format("BLOB SUB_TYPE %d", static_cast<int>(type.subtype));
        case SQL_TEXT:
        case SQL_VARYING: {
            const int id = type.subtype & 0xFF;
            auto found = m_charSets.find(id);
            if (found == m_charSets.end()) {
                Query lookup(m_single.database(), m_single.transaction());
                lookup.setSql(
                    "SELECT TRIM(RDB$CHARACTER_SET_NAME), RDB$BYTES_PER_CHARACTER FROM RDB$CHARACTER_SETS "
                    "WHERE RDB$CHARACTER_SET_ID = :ID");
                lookup.paramByName("ID").setInt64(id);
                lookup.execute();
                if (!lookup.fetch()) {
                    return "";
                }
                found = m_charSets.emplace(id, std::make_pair(lookup.asText(0), std::stoi(lookup.asText(1)))).first;
                lookup.close();
            }
            const auto& [name, width] = found->second;
            return Format("%s(%d) CHARACTER SET %s", type.type == SQL_TEXT ? "CHAR" : "VARCHAR",
                          static_cast<int>(type.length) / std::max(width, 1), name);
        }
        default:
            return "";
    }
}

std::string BlockInsert::rowText(size_t row, bool body) const {
    if (body) {
        // The single statement with its parameters as this row's variables.
        std::string_view sql = m_single.sql();
        while (!sql.empty() && (sql.back() == ';' || std::isspace(static_cast<unsigned char>(sql.back())))) {
            sql.remove_suffix(1);
        }
        return replaceParams(sql,
                             [&](const std::string& name) {
                                 for (size_t j = 0; j < m_single.paramCount(); ++j) {
                                     if (equalsIgnoreCase(m_single.param(j).name(), name)) {
                                         return ":" + variableName(row, j);
                                     }
                                 }
                                 return ":" + name;  // not reached: every name is one of the parameters
                             }) +
               ";\n";
    }
    std::string text;
    for (size_t j = 0; j < m_types.size(); ++j) {
        text += (row == 0 && j == 0 ? "" : ", ") + variableName(row, j) + " " + m_types[j] + " = ?";
    }
    return text;
}

Query& BlockInsert::blockFor(size_t rows) {
    auto& block = m_blocks[rows];
    if (!block) {
        std::string text = "EXECUTE BLOCK (";
        std::vector<std::string> names;
        for (size_t r = 0; r < rows; ++r) {
            text += rowText(r, false);
            for (size_t j = 0; j < m_types.size(); ++j) {
                names.push_back(variableName(r, j));
            }
        }
        text += ")\nAS BEGIN\n";
        for (size_t r = 0; r < rows; ++r) {
            text += rowText(r, true);
        }
        text += "END";
        block = std::make_unique<Query>(m_single.database(), m_single.transaction());
        block->setPlaceholderSql(std::move(text), names);
    }
    return *block;
}

void BlockInsert::addRow() {
    const size_t k = m_types.size();
    for (size_t j = 0; j < k; ++j) {
        m_values[m_pending * k + j].copyValue(m_single.param(j));
    }
    ++m_pending;
}

void BlockInsert::execute() {
    const size_t rows = m_pending;
    m_pending = 0;
    if (rows == 0) {
        return;
    }
    Query& block = blockFor(rows);
    try {
        block.prepare();
    } catch (const Exception&) {
        m_capacity = 0;  // the rows go one by one from here on
        throw;
    }
    for (size_t i = 0; i < rows * m_types.size(); ++i) {
        block.param(i).copyValue(m_values[i]);
    }
    block.execute();
}

}  // namespace tessel::firebird
