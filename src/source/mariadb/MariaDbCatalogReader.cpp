#include "source/mariadb/MariaDbCatalogReader.h"

#include <algorithm>
#include <charconv>

#include "core/Strings.h"
#include "source/mariadb/MariaDbTypes.h"

namespace tessel::source::mariadb {

namespace {

// The queries name no value from outside: the database is the one the connection works in.
constexpr const char* kTablesQuery =
    "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
    "ORDER BY TABLE_NAME";
constexpr const char* kColumnsQuery =
    "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, "
    "NUMERIC_SCALE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA FROM information_schema.COLUMNS "
    "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION";
constexpr const char* kIndexesQuery =
    "SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME FROM information_schema.STATISTICS "
    "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX";
constexpr const char* kForeignKeysQuery =
    "SELECT k.TABLE_NAME, k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, "
    "r.UPDATE_RULE, r.DELETE_RULE FROM information_schema.KEY_COLUMN_USAGE k "
    "JOIN information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA "
    "AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME AND r.TABLE_NAME = k.TABLE_NAME "
    "WHERE k.TABLE_SCHEMA = DATABASE() AND k.REFERENCED_TABLE_SCHEMA = DATABASE() "
    "ORDER BY k.TABLE_NAME, k.CONSTRAINT_NAME, k.ORDINAL_POSITION";

const std::string& text(const std::optional<std::string>& v) {
    static const std::string kEmpty;
    return v ? *v : kEmpty;
}

long long number(const std::optional<std::string>& v) {
    long long n = 0;
    if (v) {
        std::from_chars(v->data(), v->data() + v->size(), n);  // a size beyond 64 bits stays 0: no size
    }
    return n;
}

std::string tableType(const std::string& serverType) {
    if (equalsIgnoreCase(serverType, "BASE TABLE") || equalsIgnoreCase(serverType, "SYSTEM VERSIONED")) {
        return "TABLE";
    }
    return serverType;  // "VIEW", "SYSTEM VIEW", "SEQUENCE"
}

Column columnOf(const std::vector<std::optional<std::string>>& row) {
    Column c;
    c.name = text(row[1]);
    const ColumnType type = catalogColumnType(text(row[2]), text(row[3]), number(row[5]));
    c.type = type.adoType;
    const long long characters = number(row[4]);
    switch (type.read) {
        case ReadKind::Decimal:
            c.precision = static_cast<int>(number(row[5]));
            c.numericScale = static_cast<int>(number(row[6]));
            c.definedSize = c.precision;
            break;
        case ReadKind::Integer:
        case ReadKind::UnsignedBigInt:
            c.precision = static_cast<int>(number(row[5]));
            c.definedSize = c.precision;
            break;
        case ReadKind::Single:
        case ReadKind::Double:
            // Significant decimal digits, as a driver reports them.
            c.precision = type.read == ReadKind::Single ? 7 : 15;
            c.definedSize = c.precision;
            break;
        case ReadKind::Date:
            c.definedSize = 10;
            break;
        case ReadKind::DateTime:
            c.definedSize = 19;
            break;
        case ReadKind::Time:
            c.definedSize = 8;
            break;
        default:
            c.definedSize = characters;
            break;
    }
    if (c.type == adBigInt) {
        c.precision = 19;
    }
    c.attributes = (type.fixedLength ? adColFixed : 0) | (equalsIgnoreCase(text(row[7]), "YES") ? adColNullable : 0);
    Variant defaultValue;
    // The server writes NULL for a column whose default is NULL, and a text default in quotes.
    if (row[8] && !equalsIgnoreCase(*row[8], "NULL")) {
        defaultValue.setText(*row[8]);
    }
    c.properties.push_back({"Default", defaultValue});
    const bool autoIncrement = toLowerAscii(text(row[9])).find("auto_increment") != std::string::npos;
    c.properties.push_back({"Autoincrement", Variant::fromBool(autoIncrement)});
    return c;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> listTables(Session& session) {
    TextRows current = session.query("SELECT DATABASE()");
    if (current.empty() || !current.front().front()) {
        throw SourceError("The connection to the MariaDB/MySQL " + session.description() +
                          " names no database (\"Database=\" is missing or empty)");
    }
    std::vector<std::pair<std::string, std::string>> tables;
    for (auto& row : session.query(kTablesQuery)) {
        tables.emplace_back(text(row[0]), tableType(text(row[1])));
    }
    return tables;
}

TableDetails CatalogReader::details(Session& session, const std::string& table) {
    if (!m_read) {
        readAll(session);
    }
    auto it = m_tables.find(table);
    if (it == m_tables.end()) {
        throw SourceError("The table \"" + table + "\" is no longer in the MariaDB/MySQL " + session.description(),
                          kErrItemNotFound);
    }
    TableDetails details = std::move(it->second);
    m_tables.erase(it);
    return details;
}

void CatalogReader::readAll(Session& session) {
    readColumns(session);
    readIndexes(session);
    readForeignKeys(session);
    m_read = true;
}

void CatalogReader::readColumns(Session& session) {
    for (const auto& row : session.query(kColumnsQuery)) {
        m_tables[text(row[0])].columns.push_back(columnOf(row));
    }
}

void CatalogReader::readIndexes(Session& session) {
    std::map<std::string, std::vector<Index>> byTable;
    std::vector<std::pair<std::string, std::string>> expressionIndexes;
    for (const auto& row : session.query(kIndexesQuery)) {
        const std::string& table = text(row[0]);
        const std::string& name = text(row[1]);
        auto& indexes = byTable[table];
        if (indexes.empty() || indexes.back().name != name) {
            indexes.push_back({name, name == "PRIMARY", number(row[2]) == 0, {}});
        }
        if (!row[4]) {
            expressionIndexes.emplace_back(table, name);  // an index over an expression: no column holds it
            continue;
        }
        indexes.back().columns.push_back(*row[4]);
    }
    for (auto& [table, indexes] : byTable) {
        std::erase_if(indexes, [&, t = &table](const Index& i) {
            return std::find(expressionIndexes.begin(), expressionIndexes.end(), std::pair(*t, i.name)) !=
                   expressionIndexes.end();
        });
        // The primary key's index first, then unique ones, then the rest, each by name.
        std::stable_sort(indexes.begin(), indexes.end(), [](const Index& a, const Index& b) {
            return std::pair(!a.primaryKey, !a.unique) < std::pair(!b.primaryKey, !b.unique);
        });
        TableDetails& details = m_tables[table];
        for (const auto& index : indexes) {
            if (!index.primaryKey) {
                continue;
            }
            Key key{index.name, adKeyPrimary, {}, adRINone, adRINone, {}};
            for (const auto& column : index.columns) {
                key.columns.push_back({column, {}});
                for (auto& c : details.columns) {
                    if (c.name == column) {
                        c.attributes &= ~adColNullable;
                    }
                }
            }
            details.keys.push_back(std::move(key));
        }
        details.indexes = std::move(indexes);
    }
}

void CatalogReader::readForeignKeys(Session& session) {
    for (const auto& row : session.query(kForeignKeysQuery)) {
        TableDetails& details = m_tables[text(row[0])];
        const std::string& name = text(row[1]);
        if (details.keys.empty() || details.keys.back().type != adKeyForeign || details.keys.back().name != name) {
            details.keys.push_back(
                {name, adKeyForeign, text(row[3]), adoRuleOf(text(row[6])), adoRuleOf(text(row[5])), {}});
        }
        details.keys.back().columns.push_back({text(row[2]), text(row[4])});
    }
}

}  // namespace tessel::source::mariadb
