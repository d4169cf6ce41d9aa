/*
 * Answers the connection's two requests against one shared Database: execute turns a statement
 * into a SqliteRowSet, and tables lists the file's tables and views through listTables. Statements
 * that parseSimpleStatement recognizes are rebuilt with their table and column in double quotes
 * under the main schema, so each name reads as one identifier whatever it holds. Every other
 * statement runs with only its bracket names rewritten. Each row set gets the caller's text and an
 * origin to quote in its messages.
 */
#include "source/sqlite/SqliteConnection.h"

#include "source/BracketNames.h"
#include "source/SimpleStatement.h"
#include "source/sqlite/SqliteRowSet.h"

namespace tessel::source::sqlite {

// Reads sqlite_master in rowid order. The engine's type becomes the upper-case word TABLE or VIEW,
// and sql keeps the creating statement, which is empty when NULL because text returns an empty
// view.
std::vector<TableEntry> listTables(const std::shared_ptr<Database>& database) {
    // Names starting "sqlite_" (in any letter case) are the engine's own: no table of a user can have one.
    static constexpr std::string_view kSql =
        "SELECT name, type, sql FROM main.sqlite_master WHERE type IN ('table', 'view') AND "
        "lower(substr(name, 1, 7)) <> 'sqlite_' ORDER BY rowid";
    Statement stmt(database, kSql, "the list of tables");
    std::vector<TableEntry> tables;
    while (stmt.step()) {
        tables.push_back(
            {std::string(stmt.text(0)), stmt.text(1) == "view" ? "VIEW" : "TABLE", std::string(stmt.text(2))});
    }
    return tables;
}

std::string quoteIdentifier(std::string_view name) {
    return quoteName(name, "\"");
}

std::unique_ptr<RowSet> SqliteConnection::execute(const std::string& statement) {
    // Example: for a simple SELECT * of table a"b, origin becomes table "a"b" and table becomes
    // main."a""b".
    if (auto simple = parseSimpleStatement(statement, BareNames::Identifier)) {
        std::string origin = "table \"" + simple->table + "\"";
        std::string table = "main." + quoteIdentifier(simple->table);
        // MAX is a computed column with no declared type, so untypedAsText is false and each value
        // is read by its storage class.
        if (simple->kind == SimpleStatement::Kind::Maximum) {
            return std::make_unique<SqliteRowSet>(m_database,
                                                  "SELECT MAX(" + quoteIdentifier(simple->column) + ") FROM " + table,
                                                  statement, std::move(origin), false);
        }
        // WHERE 0=1 still yields the column list but no rows. Setting untypedAsText reads
        // undeclared columns as text, as the catalog describes them.
        return std::make_unique<SqliteRowSet>(m_database,
                                              "SELECT * FROM " + table + (simple->noRows ? " WHERE 0=1" : ""),
                                              statement, std::move(origin), true);
    }
    // Untyped result columns of these statements are read by their storage class.
    return std::make_unique<SqliteRowSet>(m_database, rewriteBracketNames(statement, "\""), statement,
                                          "the statement \"" + statement + "\"", false);
}

std::unique_ptr<RowSet> SqliteConnection::tables() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (auto& entry : listTables(m_database)) {
        rows.emplace_back(std::move(entry.name), std::move(entry.type));
    }
    return makeTablesRowSet(std::move(rows));
}

}  // namespace tessel::source::sqlite
