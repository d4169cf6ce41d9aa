/*
 * Reads an ODBC source's tables and the details of each table through the ODBC catalog functions.
 * listTables runs when the catalog is built and again on each tables() call of the connection.
 * OdbcCatalog keeps the entries in m_entries in the order it registers them with addTable, and
 * loadDetails finds a table's entry by indexOf(table). A table's details are read in a fixed
 * order: columns, auto-increment, primary key, indexes, then foreign keys. Each step after the
 * first changes or adds to what the earlier steps built. A SourceError raised while describing a
 * table is rethrown with the table's name.
 */
#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/Strings.h"
#include "source/odbc/OdbcBackend.h"
#include "source/odbc/OdbcRowSet.h"
#include "source/odbc/OdbcSession.h"
#include "source/odbc/OdbcTypes.h"

namespace tessel::source::odbc {

namespace {

// Catalog and schema stay optional because a driver may report them as NULL. They are later passed
// back as absent arguments, not as empty strings.
struct TableEntry {
    std::optional<std::string> catalog;
    std::optional<std::string> schema;
    std::string name;
    std::string type;
};

// nullopt becomes a null pointer of length 0, which the catalog functions read as no restriction
// on that part; a present value is passed null-terminated (SQL_NTS). The const_cast is there
// because the ODBC signatures take a non-const SQLCHAR*.
SQLCHAR* sqlArg(const std::optional<std::string>& s) {
    return s ? reinterpret_cast<SQLCHAR*>(const_cast<char*>(s->c_str())) : nullptr;
}
SQLSMALLINT sqlLength(const std::optional<std::string>& s) {
    return s ? SQL_NTS : 0;
}

// The names are compared ignoring case, so "information_schema" and "SYS" also count as system
// schemas.
bool isSystemSchema(const std::optional<std::string>& schema) {
    return schema && (equalsIgnoreCase(*schema, "INFORMATION_SCHEMA") || equalsIgnoreCase(*schema, "sys") ||
                      equalsIgnoreCase(*schema, "pg_catalog"));
}

// The tables of the source, in the driver's order; the engine's own tables are typed as system tables so
// that nothing migrates them.
std::vector<TableEntry> listTables(const Session& session) {
    // The "%" pattern with a null catalog, schema and type list asks for tables of every kind in
    // every visible catalog and schema.
    Handle stmt = session.newStatement();
    check(SQLTables(stmt.get(), nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>("%")), SQL_NTS,
                    nullptr, 0),
          stmt, "Could not list the tables of \"" + session.description() + "\"");
    std::vector<TableEntry> tables;
    while (succeeded(SQLFetch(stmt.get()))) {
        TableEntry e;
        e.catalog = getText(stmt, 1);
        e.schema = getText(stmt, 2);
        e.name = getText(stmt, 3).value_or(std::string());
        // A row without a TABLE_TYPE counts as an ordinary table.
        e.type = getText(stmt, 4).value_or(std::string("TABLE"));
        // A server lists the tables of every database the user may see (MariaDB's own "mysql" among them);
        // the statements of a migration reach only those of the database it connected to. Letter case is no
        // difference: a server that folds the name it was given must not lose every table.
        if (e.name.empty() || (e.catalog && !e.catalog->empty() && !session.currentCatalog().empty() &&
                               !equalsIgnoreCase(*e.catalog, session.currentCatalog()))) {
            continue;
        }
        // The "sqlite_" prefix marks an engine table only on a SQLite session; another engine may
        // use that prefix for ordinary tables.
        bool engineTable = (session.isSqlite() && startsWithIgnoreCase(e.name, "sqlite_")) || isSystemSchema(e.schema);
        // The prefix is added only once, so a type the driver already reports as "SYSTEM TABLE"
        // stays as it is, while "VIEW" in INFORMATION_SCHEMA becomes "SYSTEM VIEW".
        if (engineTable && !startsWithIgnoreCase(e.type, "SYSTEM")) {
            e.type = "SYSTEM " + e.type;
        }
        tables.push_back(std::move(e));
    }
    return tables;
}

bool isDecimalSqlType(SQLSMALLINT sqlType) {
    return sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL;
}

class OdbcConnection : public Connection {
  public:
    explicit OdbcConnection(std::shared_ptr<Session> session) : m_session(std::move(session)) {}

    // Every statement gets its own row set on the same shared session.
    std::unique_ptr<RowSet> execute(const std::string& statement) override {
        return std::make_unique<OdbcRowSet>(m_session, statement);
    }
    // The tables are listed again on each call, so the answer follows the source as it is now, not
    // as it was when the catalog was opened.
    std::unique_ptr<RowSet> tables() override {
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto& t : listTables(*m_session)) {
            rows.emplace_back(std::move(t.name), std::move(t.type));
        }
        return makeTablesRowSet(std::move(rows));
    }
    const std::shared_ptr<Session>& session() const { return m_session; }

  private:
    std::shared_ptr<Session> m_session;
};

class OdbcCatalog : public Catalog {
  public:
    // Members are initialised in declaration order, and m_connection is declared before m_session.
    // So `session` is copied into the connection before it is moved into m_session.
    explicit OdbcCatalog(std::shared_ptr<Session> session) : m_connection(session), m_session(std::move(session)) {
        // A failure to list the tables throws from here, so no catalog is built.
        m_entries = listTables(*m_session);
        for (const auto& e : m_entries) {
            addTable(e.name, e.type);
        }
    }

    Connection& connection() override { return m_connection; }
    std::string emptyMessage() const override {
        return "The ODBC source \"" + m_session->description() + "\" holds no tables";
    }

  protected:
    TableDetails loadDetails(const Table& table) override {
        // at() relies on m_entries being in the same order as the addTable calls in the
        // constructor.
        const TableEntry& entry = m_entries.at(indexOf(table));
        try {
            TableDetails details;
            // Columns must be read first: the auto-increment step and the primary key's
            // nullability change details.columns. readIndexes then needs the key's name and
            // columns.
            readColumns(entry, details);
            readAutoIncrement(entry, details);
            std::string primaryName;
            std::vector<std::string> primaryColumns = readPrimaryKey(entry, primaryName);
            readIndexes(entry, details, primaryName, primaryColumns);
            if (!primaryColumns.empty()) {
                Key key;
                key.name = primaryName;
                key.type = adKeyPrimary;
                for (const auto& c : primaryColumns) {
                    key.columns.push_back({c, {}});
                    // A primary key's columns hold no NULL whatever the driver says (SQLite calls an INTEGER
                    // PRIMARY KEY nullable); the target refuses a primary key on a nullable column.
                    for (auto& column : details.columns) {
                        if (column.name == c) {
                            // This clears only the nullable bit. The match on the column name is
                            // exact, so a name that differs in letter case is left unchanged.
                            column.attributes &= ~adColNullable;
                        }
                    }
                }
                details.keys.push_back(std::move(key));
            }
            readForeignKeys(entry, details);
            return details;
        } catch (const SourceError& e) {
            // The error number is kept; only the message gains the table's name.
            throw SourceError("Could not read the description of table \"" + entry.name + "\": " + e.message(),
                              e.number());
        }
    }

  private:
    // Columns come from one catalog call for the whole source, made when the first table is described:
    // drivers such as SQLite's scan their whole catalog on every SQLColumns call, which would make
    // describing n tables cost n² time.
    void readColumns(const TableEntry& entry, TableDetails& details) {
        if (!m_columnsByTable) {
            // The map is created before the call, so a bulk SQLColumns that fails is never tried
            // again; m_bulkColumnsFailed then sends every table to the single-table call below.
            m_columnsByTable.emplace();
            Handle stmt = m_session->newStatement();
            if (succeeded(SQLColumns(stmt.get(), nullptr, 0, nullptr, 0,
                                     reinterpret_cast<SQLCHAR*>(const_cast<char*>("%")), SQL_NTS, nullptr, 0))) {
                while (succeeded(SQLFetch(stmt.get()))) {
                    std::optional<std::string> catalog = getText(stmt, 1);
                    std::optional<std::string> schema = getText(stmt, 2);
                    std::string table = getText(stmt, 3).value_or(std::string());
                    (*m_columnsByTable)[tableKey(catalog, schema, table)].push_back(readColumnRow(stmt, table));
                }
            } else {
                m_bulkColumnsFailed = true;
            }
        }
        if (!m_bulkColumnsFailed) {
            // A table's list is moved out and erased, so each list is handed over only once.
            // Describing the same table a second time falls back to the single-table call.
            auto it = m_columnsByTable->find(tableKey(entry.catalog, entry.schema, entry.name));
            if (it != m_columnsByTable->end()) {
                details.columns = std::move(it->second);
                m_columnsByTable->erase(it);
                return;
            }
        }
        // A driver that cannot list all columns at once, or a table it left out: ask for this table alone.
        Handle stmt = m_session->newStatement();
        // The name is wrapped in an optional so that it goes through sqlArg like the catalog and
        // schema.
        std::optional<std::string> name = entry.name;
        // Unlike the bulk call, a failure here throws; loadDetails then adds the table's name to
        // the message.
        check(SQLColumns(stmt.get(), sqlArg(entry.catalog), sqlLength(entry.catalog), sqlArg(entry.schema),
                         sqlLength(entry.schema), sqlArg(name), SQL_NTS, nullptr, 0),
              stmt, "SQLColumns failed");
        while (succeeded(SQLFetch(stmt.get()))) {
            // The first three fields are read and discarded so that readColumnRow starts at field
            // 4. Drivers may refuse to go back to an earlier column with SQLGetData.
            getText(stmt, 1);
            getText(stmt, 2);
            getText(stmt, 3);
            details.columns.push_back(readColumnRow(stmt, entry.name));
        }
    }

    static std::string tableKey(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                                const std::string& table) {
        // Catalog, schema and table are joined with a 0x1F separator. A NULL catalog and an empty
        // catalog give the same key, e.g. null, "main" and "t" give "\x1fmain\x1ft".
        return catalog.value_or(std::string()) + '\x1f' + schema.value_or(std::string()) + '\x1f' + table;
    }

    // One row of SQLColumns from its fourth field on (the first three are read by the caller, in order).
    Column readColumnRow(Handle& stmt, const std::string& table) {
        Column c;
        c.name = getText(stmt, 4).value_or(std::string());
        // A missing DATA_TYPE becomes SQL_UNKNOWN_TYPE, and columnTypeInfo then decides from the
        // type name.
        auto sqlType = static_cast<SQLSMALLINT>(getInteger(stmt, 5).value_or(SQL_UNKNOWN_TYPE));
        std::string typeName = getText(stmt, 6).value_or(std::string());
        long long size = getInteger(stmt, 7).value_or(0);
        // Fields 8, 10 and 12 are read only to keep the reading order; their values are not used.
        getInteger(stmt, 8);  // BUFFER_LENGTH: read in order only
        long long digits = getInteger(stmt, 9).value_or(0);
        getInteger(stmt, 10);
        long long nullable = getInteger(stmt, 11).value_or(SQL_NULLABLE_UNKNOWN);
        getText(stmt, 12);
        std::optional<std::string> defaultText = getText(stmt, 13);

        long long first = 0;
        long long second = 0;
        // The count of arguments read from the type name decides which size is kept. With one or
        // more arguments and a type that is not NUMERIC or DECIMAL, the first argument replaces
        // the size the driver reported.
        int arguments = parseTypeArguments(typeName, first, second);
        if (arguments >= 1 && !isDecimalSqlType(sqlType)) {
            size = first;  // the declared length is the truth where the driver guesses (SQLite)
        }
        OdbcTypeInfo info = columnTypeInfo(sqlType, typeName, size, m_session->quirks());
        // An integer column that the session reports as boolean is given the SQL_BIT type
        // information instead.
        if (info.fetch == FetchKind::Integer && m_session->isBooleanColumn(table, c.name)) {
            info = odbcTypeInfo(SQL_BIT, typeName);
        }
        c.type = info.adoType;
        if (info.fetch == FetchKind::Decimal) {
            // Declared arguments win here. With 2 arguments, first 10 and second 2 give precision
            // 10 and scale 2; with one argument the scale is 0.
            if (arguments >= 1) {
                size = first;
                digits = arguments == 2 ? second : 0;
            } else if (!isDecimalSqlType(sqlType)) {
                // Declared without precision (SQLite's bare NUMERIC, PostgreSQL's numeric): the driver's size is
                // a guess. Precision 0 says so; the column holds whatever the source's widest number is.
                size = 0;
                digits = 0;
            }
            c.precision = static_cast<int>(size);
            // The scale is clamped to 0 through 255, so a negative DECIMAL_DIGITS becomes 0.
            c.numericScale = static_cast<int>(std::clamp<long long>(digits, 0, 255));
        } else if (info.fetch == FetchKind::Integer || info.fetch == FetchKind::IntegerText ||
                   info.fetch == FetchKind::Single || info.fetch == FetchKind::Double ||
                   info.fetch == FetchKind::DoubleText) {
            c.precision = static_cast<int>(size);
        }
        if (info.adoType == adBigInt) {
            // 19 is the digit count of the largest 64-bit signed value, 9223372036854775807,
            // whatever size the driver reported.
            c.precision = 19;
        }
        if (info.adoType == adLongVarChar || info.adoType == adLongVarWChar) {
            // A negative size for long text is stored as 0.
            size = std::max(size, 0LL);
        }
        c.definedSize = size;
        // A column is nullable unless the driver says SQL_NO_NULLS; unknown nullability counts as
        // nullable.
        c.attributes = (info.fixedLength ? adColFixed : 0) | (nullable != SQL_NO_NULLS ? adColNullable : 0);
        Variant defaultValue;
        // SQLite answers the text NULL for a column without a default.
        if (defaultText && !(m_session->isSqlite() && equalsIgnoreCase(*defaultText, "NULL"))) {
            defaultValue.setText(*defaultText);
        }
        c.properties.push_back({"Default", defaultValue});
        return c;
    }

    // Auto-numbered columns are known only from a described result: the catalog calls do not tell.
    void readAutoIncrement(const TableEntry& entry, TableDetails& details) {
        Handle stmt = m_session->newStatement();
        // "WHERE 1=0" gives a result that can be described without returning rows. The statement
        // is only prepared, never executed.
        std::string statement = "SELECT * FROM " + qualifiedName(entry) + " WHERE 1=0";
        if (!succeeded(SQLPrepare(stmt.get(), reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS))) {
            // Here a failure is silent; the columns then simply offer no "Autoincrement".
            return;  // the columns then simply offer no "Autoincrement"
        }
        SQLSMALLINT count = 0;
        if (!succeeded(SQLNumResultCols(stmt.get(), &count))) {
            return;
        }
        for (SQLUSMALLINT i = 1; i <= count; ++i) {
            char name[512] = {};
            SQLSMALLINT nameLength = 0;
            SQLLEN unused = 0;
            SQLLEN autoUnique = 0;
            SQLSMALLINT length = 0;
            // SQL_DESC_AUTO_UNIQUE_VALUE is a numeric attribute, so its answer arrives in
            // autoUnique and the character buffer stays unused.
            char dummy[8];
            if (!succeeded(
                    SQLColAttribute(stmt.get(), i, SQL_DESC_NAME, name, sizeof name - 1, &nameLength, &unused)) ||
                !succeeded(SQLColAttribute(stmt.get(), i, SQL_DESC_AUTO_UNIQUE_VALUE, dummy, sizeof dummy, &length,
                                           &autoUnique))) {
                continue;
            }
            // nameLength can report the full length of a name longer than the buffer. Clamping it
            // to the buffer keeps the view inside the characters actually written.
            std::string_view columnName(name, std::min<size_t>(std::max<SQLSMALLINT>(nameLength, 0), sizeof name - 1));
            for (auto& c : details.columns) {
                if (c.name == columnName) {
                    // The property goes to every column with that exact name. A column with no
                    // matching name in the described result gets no "Autoincrement" property.
                    c.properties.push_back({"Autoincrement", Variant::fromBool(autoUnique == SQL_TRUE)});
                }
            }
        }
    }

    std::vector<std::string> readPrimaryKey(const TableEntry& entry, std::string& primaryName) {
        Handle stmt = m_session->newStatement();
        std::optional<std::string> name = entry.name;
        if (!succeeded(SQLPrimaryKeys(stmt.get(), sqlArg(entry.catalog), sqlLength(entry.catalog), sqlArg(entry.schema),
                                      sqlLength(entry.schema), sqlArg(name), SQL_NTS))) {
            return {};  // a driver without primary keys
        }
        // The map orders the columns by KEY_SEQ. A missing sequence uses the current count plus
        // one, which keeps such rows in the order they were fetched. A repeated sequence number
        // keeps the first column given for it.
        std::map<long long, std::string> bySequence;
        while (succeeded(SQLFetch(stmt.get()))) {
            std::string column = getText(stmt, 4).value_or(std::string());
            long long sequence = getInteger(stmt, 5).value_or(static_cast<long long>(bySequence.size() + 1));
            // When rows name the key differently, the last non-null PK_NAME is the one kept.
            if (auto pkName = getText(stmt, 6)) {
                primaryName = *pkName;
            }
            bySequence.emplace(sequence, std::move(column));
        }
        std::vector<std::string> columns;
        for (auto& [sequence, column] : bySequence) {
            columns.push_back(std::move(column));
        }
        if (!columns.empty() && primaryName.empty()) {
            // A driver that gives no key name gets the name "PrimaryKey".
            primaryName = "PrimaryKey";
        }
        return columns;
    }

    void readIndexes(const TableEntry& entry, TableDetails& details, const std::string& primaryName,
                     const std::vector<std::string>& primaryColumns) {
        Handle stmt = m_session->newStatement();
        std::optional<std::string> name = entry.name;
        std::vector<Index> indexes;
        if (succeeded(SQLStatistics(stmt.get(), sqlArg(entry.catalog), sqlLength(entry.catalog), sqlArg(entry.schema),
                                    sqlLength(entry.schema), sqlArg(name), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK))) {
            std::vector<std::vector<std::pair<long long, std::string>>> columns;
            while (succeeded(SQLFetch(stmt.get()))) {
                getText(stmt, 1);
                getText(stmt, 2);
                getText(stmt, 3);
                // A missing NON_UNIQUE counts as non-unique.
                long long nonUnique = getInteger(stmt, 4).value_or(1);
                getText(stmt, 5);
                std::optional<std::string> indexName = getText(stmt, 6);
                long long type = getInteger(stmt, 7).value_or(SQL_TABLE_STAT);
                long long position = getInteger(stmt, 8).value_or(0);
                std::string column = getText(stmt, 9).value_or(std::string());
                // The table's statistics row, unnamed indexes and rows without a column name are
                // all left out.
                if (type == SQL_TABLE_STAT || !indexName || column.empty()) {
                    continue;
                }
                auto it =
                    std::find_if(indexes.begin(), indexes.end(), [&](const Index& i) { return i.name == *indexName; });
                if (it == indexes.end()) {
                    // A new index starts as not primary and unique only when NON_UNIQUE is 0.
                    // columns grows alongside indexes, so both share the same position for each
                    // index.
                    indexes.push_back({*indexName, false, nonUnique == 0, {}});
                    columns.emplace_back();
                    it = indexes.end() - 1;
                }
                columns[static_cast<size_t>(it - indexes.begin())].emplace_back(position, std::move(column));
            }
            for (size_t i = 0; i < indexes.size(); ++i) {
                // The columns are sorted by ORDINAL_POSITION; a stable sort keeps the fetch order
                // for equal positions.
                std::stable_sort(columns[i].begin(), columns[i].end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (auto& [position, column] : columns[i]) {
                    indexes[i].columns.push_back(std::move(column));
                }
            }
        }
        // The primary key's index: the one named like the key, else the first unique one on its columns.
        if (!primaryColumns.empty()) {
            auto primary =
                std::find_if(indexes.begin(), indexes.end(), [&](const Index& i) { return i.name == primaryName; });
            if (primary == indexes.end()) {
                // The fallback needs the same columns in the same order, since it compares the two
                // vectors whole.
                primary = std::find_if(indexes.begin(), indexes.end(),
                                       [&](const Index& i) { return i.unique && i.columns == primaryColumns; });
            }
            Index index;
            if (primary != indexes.end()) {
                index = std::move(*primary);
                indexes.erase(primary);
            } else {
                // When no index matches, an index is built from the key's name and columns.
                index = {primaryName, true, true, primaryColumns};
            }
            index.primaryKey = true;
            index.unique = true;
            // The primary key's index always ends up first in the list.
            indexes.insert(indexes.begin(), std::move(index));
        }
        details.indexes = std::move(indexes);
    }

    void readForeignKeys(const TableEntry& entry, TableDetails& details) {
        Handle stmt = m_session->newStatement();
        std::optional<std::string> name = entry.name;
        // This table is passed as the foreign-key table, with a null primary-key table. So each
        // row describes one column of a key that this table holds against another table.
        if (!succeeded(SQLForeignKeys(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0, sqlArg(entry.catalog),
                                      sqlLength(entry.catalog), sqlArg(entry.schema), sqlLength(entry.schema),
                                      sqlArg(name), SQL_NTS))) {
            return;  // a driver without foreign keys
        }
        Key* current = nullptr;
        std::optional<std::string> currentName;
        int unnamed = 0;
        while (succeeded(SQLFetch(stmt.get()))) {
            getText(stmt, 1);
            getText(stmt, 2);
            std::string relatedTable = getText(stmt, 3).value_or(std::string());
            std::string relatedColumn = getText(stmt, 4).value_or(std::string());
            getText(stmt, 5);
            getText(stmt, 6);
            getText(stmt, 7);
            std::string column = getText(stmt, 8).value_or(std::string());
            long long sequence = getInteger(stmt, 9).value_or(1);
            long long updateRule = getInteger(stmt, 10).value_or(SQL_NO_ACTION);
            long long deleteRule = getInteger(stmt, 11).value_or(SQL_NO_ACTION);
            std::optional<std::string> keyName = getText(stmt, 12);
            // Drivers without key names (SQLite) are grouped by the column sequence starting over.
            bool newKey = current == nullptr || keyName != currentName || (!keyName && sequence <= 1) ||
                          current->relatedTable != relatedTable;
            if (newKey) {
                Key key;
                // A key without a name is named after the table plus "_FK" and a running number
                // that starts at 1.
                key.name = keyName ? *keyName : entry.name + "_FK" + std::to_string(++unnamed);
                key.type = adKeyForeign;
                key.relatedTable = relatedTable;
                key.updateRule = adoRuleFromOdbc(static_cast<int>(updateRule));
                key.deleteRule = adoRuleFromOdbc(static_cast<int>(deleteRule));
                details.keys.push_back(std::move(key));
                // current is taken again after every push_back, and keys grow only here, so it
                // never points into storage that push_back has moved.
                current = &details.keys.back();
                currentName = keyName;
            }
            current->columns.push_back({std::move(column), std::move(relatedColumn)});
        }
    }

    // The schema is added only when it is present and not empty; the catalog is never part of the
    // name. Each part is quoted by the session.
    std::string qualifiedName(const TableEntry& entry) const {
        std::string out;
        if (entry.schema && !entry.schema->empty()) {
            out = m_session->quote(*entry.schema) + ".";
        }
        return out + m_session->quote(entry.name);
    }

    OdbcConnection m_connection;
    std::shared_ptr<Session> m_session;
    std::vector<TableEntry> m_entries;
    std::optional<std::unordered_map<std::string, std::vector<Column>>> m_columnsByTable;
    bool m_bulkColumnsFailed = false;
};

}  // namespace

std::unique_ptr<Catalog> openOdbcCatalog(const std::string& odbcString) {
    // The catalog and the connection each open their own Session on the same string.
    return std::make_unique<OdbcCatalog>(std::make_shared<Session>(odbcString));
}

std::unique_ptr<Connection> openOdbcConnection(const std::string& odbcString) {
    return std::make_unique<OdbcConnection>(std::make_shared<Session>(odbcString));
}

}  // namespace tessel::source::odbc
