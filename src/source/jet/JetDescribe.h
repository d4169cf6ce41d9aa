#pragma once

// What a Jet file's catalog says about its tables, read with libmdb (inside the reader process).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "source/Source.h"
#include "source/jet/JetFile.h"

namespace tessel::source::jet {

class JetDescriber {
  public:
    explicit JetDescriber(const JetFile& file) : m_file(file) {}

    // Tables as the provider lists them: name and type ("TABLE", "SYSTEM TABLE", "LINK"), by type, then by
    // name without regard to case.
    std::vector<std::pair<std::string, std::string>> tables() const;
    // Columns, indexes and keys of a table; a linked table's description lives in another file and is empty.
    TableDetails describe(const std::string& tableName);

  private:
    struct RelationshipRow {
        std::string name;
        int64_t flags = 0;
        int64_t ordinal = 0;
        std::string table;
        std::string column;
        std::string relatedTable;
        std::string relatedColumn;
    };

    void readColumns(MdbTableDef* def, TableDetails& details) const;
    void readIndexes(MdbTableDef* def, TableDetails& details) const;
    void readForeignKeys(const std::string& tableName, TableDetails& details);
    const std::vector<RelationshipRow>& relationships();

    const JetFile& m_file;
    std::optional<std::vector<RelationshipRow>> m_relationships;  // MSysRelationships, read once
};

}  // namespace tessel::source::jet
