#pragma once

// The description of every table of the connected database, read from information_schema in three queries
// for the whole database (not three per table), and handed out table by table.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "source/Source.h"
#include "source/mariadb/MariaDbSession.h"

namespace tessel::source::mariadb {

// The tables and views of the connected database by name, with their type ("TABLE", "VIEW"). Fails with a
// message naming the server when the connection names no database.
std::vector<std::pair<std::string, std::string>> listTables(Session& session);

class CatalogReader {
  public:
    // The columns, indexes and keys of one table; the first call reads those of every table.
    TableDetails details(Session& session, const std::string& table);

  private:
    void readAll(Session& session);
    void readColumns(Session& session);
    void readIndexes(Session& session);
    void readForeignKeys(Session& session);

    bool m_read = false;
    std::map<std::string, TableDetails> m_tables;
};

}  // namespace tessel::source::mariadb
