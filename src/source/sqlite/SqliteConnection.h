#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "source/Source.h"
#include "source/sqlite/SqliteDatabase.h"

namespace tessel::source::sqlite {

struct TableEntry {
    std::string name;
    std::string type;  // "TABLE" or "VIEW"
    std::string sql;   // the statement that made it
};

// The tables and views of the file in the order they were made, the engine's own tables left out.
std::vector<TableEntry> listTables(const std::shared_ptr<Database>& database);

// A name in the engine's identifier quote, a quote inside doubled.
std::string quoteIdentifier(std::string_view name);

class SqliteConnection : public Connection {
  public:
    explicit SqliteConnection(std::shared_ptr<Database> database) : m_database(std::move(database)) {}

    // The system's own statements (SELECT * of a table, with WHERE 0=1, and MAX of a column) name their table
    // and column in the engine's quote whatever they hold; any other statement has its bracket names put in
    // that quote.
    std::unique_ptr<RowSet> execute(const std::string& statement) override;
    std::unique_ptr<RowSet> tables() override;
    const std::shared_ptr<Database>& database() const { return m_database; }

  private:
    std::shared_ptr<Database> m_database;
};

}  // namespace tessel::source::sqlite
