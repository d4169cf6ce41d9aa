#include "source/sqlite/SqliteCatalog.h"

#include <algorithm>
#include <cctype>

#include "core/Strings.h"
#include "source/sqlite/SqliteConnection.h"
#include "source/sqlite/SqliteTypes.h"

namespace tessel::source::sqlite {

namespace {

// A column default as the file keeps it, written as SQL: a string literal becomes its text; anything else
// (a number, CURRENT_TIMESTAMP, an expression in parentheses) stays as written.
Variant defaultValue(const Statement& stmt, int column) {
    if (stmt.isNull(column)) {
        return Variant();
    }
    const std::string text = trim(stmt.text(column));
    if (equalsIgnoreCase(text, "NULL")) {
        return Variant();
    }
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        return Variant::fromText(replaceAll(std::string_view(text).substr(1, text.size() - 2), "''", "'"));
    }
    return Variant::fromText(text);
}

int ruleOf(std::string_view action) {
    if (equalsIgnoreCase(action, "CASCADE")) {
        return adRICascade;
    }
    if (equalsIgnoreCase(action, "SET NULL")) {
        return adRISetNull;
    }
    if (equalsIgnoreCase(action, "SET DEFAULT")) {
        return adRISetDefault;
    }
    return adRINone;  // NO ACTION, RESTRICT
}

// The primary key's columns of a table in key order.
std::vector<std::string> primaryKeyColumns(const std::shared_ptr<Database>& database, const std::string& table) {
    Statement stmt(database, "SELECT name FROM pragma_table_xinfo(?1, 'main') WHERE pk > 0 ORDER BY pk",
                   "the primary key of \"" + table + "\"");
    stmt.bindText(1, table);
    std::vector<std::string> columns;
    while (stmt.step()) {
        columns.emplace_back(stmt.text(0));
    }
    return columns;
}

class SqliteCatalog : public Catalog {
  public:
    SqliteCatalog(std::shared_ptr<Database> database, std::vector<TableEntry> entries)
        : m_connection(database), m_database(std::move(database)), m_entries(std::move(entries)) {
        for (const auto& e : m_entries) {
            addTable(e.name, e.type);
        }
    }

    Connection& connection() override { return m_connection; }
    std::string emptyMessage() const override {
        return "The SQLite database \"" + m_database->path() + "\" holds no tables or views";
    }

  protected:
    TableDetails loadDetails(const Table& table) override {
        const TableEntry& entry = m_entries.at(indexOf(table));
        try {
            TableDetails details;
            const std::vector<std::string> primary = readColumns(entry, details);
            if (entry.type == "TABLE") {
                readIndexes(entry, primary, details);
                if (!primary.empty()) {
                    Key key{"PrimaryKey", adKeyPrimary, {}, adRINone, adRINone, {}};
                    for (const auto& c : primary) {
                        key.columns.push_back({c, {}});
                    }
                    details.keys.push_back(std::move(key));
                }
                readForeignKeys(entry, details);
            }
            return details;
        } catch (const SourceError& e) {
            throw SourceError("Could not read the description of table \"" + entry.name + "\" of \"" +
                                  m_database->path() + "\": " + e.message(),
                              e.number());
        }
    }

  private:
    // Fills the columns; returns the primary key's columns in key order.
    std::vector<std::string> readColumns(const TableEntry& entry, TableDetails& details) {
        // Hidden columns (those of a virtual table) are no part of SELECT *; generated ones are.
        Statement stmt(m_database,
                       "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?1, 'main') "
                       "WHERE hidden <> 1 ORDER BY cid",
                       "the columns of \"" + entry.name + "\"");
        stmt.bindText(1, entry.name);
        std::vector<std::pair<int64_t, std::string>> primary;
        while (stmt.step()) {
            Column c;
            c.name = stmt.text(0);
            const std::string declared(stmt.text(1));
            const SqliteType type = sqliteTypeOf(declared);
            const int64_t pk = sqlite3_column_int64(stmt.get(), 4);
            c.type = type.adoType;
            c.definedSize = type.definedSize;
            c.precision = type.precision;
            c.numericScale = type.scale;
            // A primary key's columns hold no NULL for the target, which refuses a key on a nullable column.
            const bool nullable = sqlite3_column_int64(stmt.get(), 2) == 0 && pk == 0;
            c.attributes = (type.fixedLength ? adColFixed : 0) | (nullable ? adColNullable : 0);
            c.properties.push_back({"Default", defaultValue(stmt, 3)});
            c.properties.push_back({"Autoincrement", Variant::fromBool(false)});
            if (pk > 0) {
                primary.emplace_back(pk, c.name);
            }
            details.columns.push_back(std::move(c));
        }
        std::sort(primary.begin(), primary.end());
        std::vector<std::string> names;
        for (auto& [order, name] : primary) {
            names.push_back(std::move(name));
        }
        sizeTextKeyColumns(entry, names, details);
        // AUTOINCREMENT is allowed only on a table's one INTEGER PRIMARY KEY: its rowid, numbered by the engine.
        if (names.size() == 1 && entry.type == "TABLE" && declaresAutoincrement(entry.sql)) {
            for (auto& c : details.columns) {
                if (c.name == names.front()) {
                    c.properties.back().value.setBool(true);
                }
            }
        }
        return names;
    }

    // A text key column declared without a length (TEXT, a WITHOUT ROWID table's usual key) would be a memo,
    // which no target key can hold: it is sized to its longest value instead, where that is short enough
    // for a key.
    void sizeTextKeyColumns(const TableEntry& entry, const std::vector<std::string>& keyColumns,
                            TableDetails& details) {
        constexpr int64_t kLongestKeyText = 250;
        for (auto& c : details.columns) {
            if (c.type != adLongVarChar ||
                std::find(keyColumns.begin(), keyColumns.end(), c.name) == keyColumns.end()) {
                continue;
            }
            Statement stmt(
                m_database,
                "SELECT max(length(" + quoteIdentifier(c.name) + ")) FROM main." + quoteIdentifier(entry.name),
                "the longest key of \"" + entry.name + "\"");
            if (stmt.step()) {
                // An empty table gives no length: the widest a key may be then.
                const int64_t longest = stmt.isNull(0) ? kLongestKeyText : sqlite3_column_int64(stmt.get(), 0);
                if (longest <= kLongestKeyText) {
                    c.type = adVarChar;
                    c.definedSize = std::max<int64_t>(longest, 1);
                }
            }
        }
    }

    void readIndexes(const TableEntry& entry, const std::vector<std::string>& primary, TableDetails& details) {
        Statement list(m_database,
                       "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1, 'main') ORDER BY seq DESC",
                       "the indexes of \"" + entry.name + "\"");
        list.bindText(1, entry.name);
        std::vector<Index> indexes;
        Index primaryIndex{"PrimaryKey", true, true, primary};
        while (list.step()) {
            Index index;
            index.name = list.text(0);
            const bool partial = sqlite3_column_int64(list.get(), 3) != 0;
            // A unique index over part of the rows would refuse rows in the target that the source holds.
            index.unique = sqlite3_column_int64(list.get(), 1) != 0 && !partial;
            if (!readIndexColumns(index)) {
                continue;  // an index on an expression: the target has no such index
            }
            if (list.text(2) == "pk") {
                primaryIndex.name = index.name;
                continue;
            }
            indexes.push_back(std::move(index));
        }
        if (!primary.empty()) {
            indexes.insert(indexes.begin(), std::move(primaryIndex));
        }
        details.indexes = std::move(indexes);
    }

    // False for an index on an expression or the rowid.
    bool readIndexColumns(Index& index) {
        Statement stmt(m_database, "SELECT cid, name FROM pragma_index_info(?1, 'main') ORDER BY seqno",
                       "the columns of index \"" + index.name + "\"");
        stmt.bindText(1, index.name);
        while (stmt.step()) {
            if (sqlite3_column_int64(stmt.get(), 0) < 0 || stmt.isNull(1)) {
                return false;
            }
            index.columns.emplace_back(stmt.text(1));
        }
        return !index.columns.empty();
    }

    void readForeignKeys(const TableEntry& entry, TableDetails& details) {
        Statement stmt(m_database,
                       "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete FROM "
                       "pragma_foreign_key_list(?1, 'main') ORDER BY id, seq",
                       "the foreign keys of \"" + entry.name + "\"");
        stmt.bindText(1, entry.name);
        int64_t currentId = -1;
        std::vector<std::string> parentKey;
        while (stmt.step()) {
            const int64_t id = sqlite3_column_int64(stmt.get(), 0);
            if (id != currentId || details.keys.empty()) {
                currentId = id;
                Key key;
                key.name = entry.name + "_FK" + std::to_string(id + 1);
                key.type = adKeyForeign;
                key.relatedTable = tableNamed(stmt.text(1));
                key.updateRule = ruleOf(stmt.text(4));
                key.deleteRule = ruleOf(stmt.text(5));
                // "REFERENCES parent" without columns names the parent's primary key.
                parentKey =
                    stmt.isNull(3) ? primaryKeyColumns(m_database, key.relatedTable) : std::vector<std::string>{};
                details.keys.push_back(std::move(key));
            }
            Key& key = details.keys.back();
            std::string related;
            if (!stmt.isNull(3)) {
                related = stmt.text(3);
            } else if (key.columns.size() < parentKey.size()) {
                related = parentKey[key.columns.size()];
            }
            key.columns.push_back({std::string(stmt.text(2)), std::move(related)});
        }
    }

    // The catalog's name of a table a key names: the engine compares names without regard to ASCII case.
    std::string tableNamed(std::string_view written) const {
        for (const auto& e : m_entries) {
            if (e.name == written) {
                return e.name;
            }
        }
        for (const auto& e : m_entries) {
            if (equalsIgnoreCase(e.name, written)) {
                return e.name;
            }
        }
        return std::string(written);
    }

    SqliteConnection m_connection;
    std::shared_ptr<Database> m_database;
    std::vector<TableEntry> m_entries;
};

}  // namespace

bool declaresAutoincrement(std::string_view sql) {
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            i = sql.find(close, i + 1);
            if (i == std::string_view::npos) {
                return false;
            }
            ++i;  // a doubled quote inside is two quoted pieces in a row: the same for this scan
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            i = sql.find('\n', i);
            if (i == std::string_view::npos) {
                return false;
            }
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            i = sql.find("*/", i + 2);
            if (i == std::string_view::npos) {
                return false;
            }
            i += 2;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '_' || u >= 0x80 || c == '$') {
            const size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '$' ||
                             static_cast<unsigned char>(sql[i]) >= 0x80)) {
                ++i;
            }
            if (equalsIgnoreCase(sql.substr(start, i - start), "AUTOINCREMENT")) {
                return true;
            }
            continue;
        }
        ++i;
    }
    return false;
}

std::unique_ptr<Catalog> makeCatalog(std::shared_ptr<Database> database) {
    std::vector<TableEntry> entries = listTables(database);
    return std::make_unique<SqliteCatalog>(std::move(database), std::move(entries));
}

}  // namespace tessel::source::sqlite
