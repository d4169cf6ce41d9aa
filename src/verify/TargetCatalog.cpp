/*
 * Reads a Firebird target table's column types and primary key from the RDB$ system tables, finds
 * one of its columns by the spelling a statement uses, and writes a stored name as a given SQL
 * dialect needs it. The stored name reaches both catalog queries only as the :relation parameter.
 */
#include "verify/TargetCatalog.h"

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Query.h"

namespace tessel {

namespace {

// A NULL catalog value reads as 0; any other value arrives as text and is parsed as an integer.
int intColumn(firebird::Query& query, size_t index) {
    return query.isNull(index) ? 0 : std::stoi(query.asText(index));
}

}  // namespace

std::optional<TTargetTable> ReadTargetTable(firebird::Database& database, firebird::Transaction& transaction,
                                            const std::string& storedName) {
    TTargetTable table;
    table.name = storedName;
    firebird::Query query(database, transaction);
    query.setSql(
        "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_SCALE, f.RDB$FIELD_SUB_TYPE, "
        "f.RDB$CHARACTER_SET_ID, f.RDB$DIMENSIONS FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
        "rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = :relation ORDER BY rf.RDB$FIELD_POSITION");
    query.paramByName("relation").setText(storedName);
    query.execute();
    while (query.fetch()) {
        table.columns.push_back({query.asText(0), intColumn(query, 1), intColumn(query, 2), intColumn(query, 3),
                                 intColumn(query, 4), intColumn(query, 5)});
    }
    query.close();
    // No column rows means the catalog holds no relation under this exact name, so the key query
    // is skipped and the caller can try another spelling.
    if (table.columns.empty()) {
        return std::nullopt;
    }
    query.setSql(
        "SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$INDEX_SEGMENTS s ON "
        "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME WHERE c.RDB$RELATION_NAME = :relation AND "
        "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY s.RDB$FIELD_POSITION");
    query.paramByName("relation").setText(storedName);
    query.execute();
    while (query.fetch()) {
        table.primaryKey.push_back(query.asText(0));
    }
    query.close();
    return table;
}

const TTargetColumn* FindTargetColumn(const TTargetTable& table, const std::string& name) {
    const std::string upper = toUpperAscii(name);
    // Three passes, and the first hit wins: exact, then the capitalised form, then any case. E.g.
    // "Qty" against columns qty and QTY finds QTY in the second pass, before the case-blind pass
    // could reach qty.
    for (const std::string* wanted : {&name, &upper}) {
        for (const auto& c : table.columns) {
            if (c.name == *wanted) {
                return &c;
            }
        }
    }
    for (const auto& c : table.columns) {
        if (equalsIgnoreCase(c.name, name)) {
            return &c;
        }
    }
    return nullptr;
}

std::string TargetNameInSql(std::string_view storedName, int dialect) {
    // Dialect 3 quotes the name and doubles any inner quote: My"Tab becomes "My""Tab".
    if (dialect >= 3) {
        return '"' + replaceAll(storedName, "\"", "\"\"") + '"';
    }
    // The name must start with A-Z and hold only A-Z, 0-9, _ and $: ORDER_2 goes out bare, while
    // Orders or an empty name throws.
    bool plain = !storedName.empty() && storedName.front() >= 'A' && storedName.front() <= 'Z';
    for (char c : storedName) {
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
    }
    if (!plain) {
        throw Exception(Format("The name \"%s\" cannot be written in a dialect 1 statement", storedName));
    }
    return std::string(storedName);
}

}  // namespace tessel
