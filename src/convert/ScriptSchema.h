#pragma once

// The target schema the scripts of a migration will create, read back from the scripts themselves (the user
// may have edited them): tables with their columns and types, and the indexes and keys over them.

#include <optional>
#include <string>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "convert/TargetLimits.h"

namespace tessel {

// A target name as a statement writes it: bare names compare in capitals, quoted ones as they stand.
struct TargetName {
    std::string text;  // without quotes
    bool quoted = false;

    // The form the engine compares.
    std::string key() const;
};

struct SchemaColumn {
    TargetName name;
    std::string typeText;            // as the script writes it, or the domain's type
    std::optional<TargetType> type;  // nothing: a type the check does not know
};

struct SchemaTable {
    TargetName name;
    std::vector<SchemaColumn> columns;
    std::string scriptTag;

    const SchemaColumn* column(const std::string& key) const;
};

struct SchemaIndex {
    enum class Kind { PrimaryKey, Unique, Index, ForeignKey };
    Kind kind = Kind::Index;
    std::string name;  // the index's or constraint's name; empty when it has none
    TargetName table;
    std::vector<TargetName> columns;
    std::string scriptTag;

    // "primary key", "unique index IX_A1", "foreign key OrdersKey1"...
    std::string description() const;
};

struct ScriptSchema {
    std::vector<SchemaTable> tables;
    std::vector<SchemaIndex> indexes;

    const SchemaTable* table(const std::string& key) const;
};

// Reads the CREATE DOMAIN, CREATE TABLE, CREATE INDEX and ALTER TABLE ... ADD statements of the scripts; other
// statements (pumps, triggers, generators, checks) are passed over, and so is a statement the reader cannot
// follow.
ScriptSchema readScriptSchema(const std::vector<TScript>& scripts);

}  // namespace tessel
