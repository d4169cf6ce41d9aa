#include "convert/ConvertInfoUnit.h"
#include "convert/GenerationWalk.h"
#include "convert/ScriptBuilders.h"
#include "core/Format.h"
#include "core/Strings.h"

namespace tessel {

namespace {

// The catalog's own spelling of a name an index or key gives: the name when it is spelled so, else the one
// name that differs from it in letter case only (a source that ignores case may write a reference otherwise
// than the definition), else the name as given. The name map tells names apart by their exact spelling.
template <typename Names>
std::string catalogSpelling(const std::string& name, const Names& names) {
    const std::string* only = nullptr;
    for (const std::string& candidate : names) {
        if (candidate == name) {
            return name;
        }
        if (equalsIgnoreCase(candidate, name)) {
            if (only != nullptr) {
                return name;  // two candidates: no guess
            }
            only = &candidate;
        }
    }
    return only != nullptr ? *only : name;
}

std::vector<std::string> columnNames(const source::Table& table) {
    std::vector<std::string> names;
    names.reserve(table.columns().size());
    for (const auto& column : table.columns()) {
        names.push_back(column.name);
    }
    return names;
}

const source::Table* findTable(const source::Catalog& catalog, const std::string& name) {
    for (size_t i = 0; i < catalog.tableCount(); ++i) {
        if (catalog.table(i).name() == name) {
            return &catalog.table(i);
        }
    }
    return nullptr;
}

}  // namespace

void TConvertInfo::GenerateIndexScripts() {
    int counter = 0;  // runs over every table of the step, so index names stay unique in the target
    ForEachSelectedTable(*this, [&](const source::Table& table) {
        const std::string targetName = MapTableName(table.name(), false);
        std::string previousColumnList;
        const std::vector<std::string> tableColumns = columnNames(table);
        for (const auto& index : table.indexes()) {
            // The source layer reads a table's index facts in one piece, so no single index can meet an
            // unsupported operation here; a table whose indexes cannot be read fails as a whole.
            std::vector<std::string> columns;
            columns.reserve(index.columns.size());
            for (const auto& name : index.columns) {
                columns.push_back(MapColumnName(table.name(), catalogSpelling(name, tableColumns), false));
            }
            std::vector<std::string> lines;
            if (index.primaryKey) {
                lines = PrimaryKeyLines(targetName, columns);
            } else {
                ++counter;
                // Index and constraint names share one scope in the target.
                const std::string indexName =
                    NameMap().ObjectNames().claim(IndexName(index.name, counter), TUniqueNames::Keep::End);
                lines = IndexLines(indexName, index.unique, targetName, columns);
            }
            // An index over the same columns as the section just made (a unique index on the primary key's
            // columns) would only duplicate it.
            std::string columnList = join(columns, ",");
            if (columnList == previousColumnList) {
                continue;
            }
            previousColumnList = std::move(columnList);
            AddScript("INDEX (" + targetName + "): " + index.name, std::move(lines));
        }
    });
}

void TConvertInfo::GenerateKeyScripts() {
    const source::Catalog& catalog = OpenedCatalog(*this);
    std::vector<std::string> tableNames;
    tableNames.reserve(catalog.tableCount());
    for (size_t i = 0; i < catalog.tableCount(); ++i) {
        tableNames.push_back(catalog.table(i).name());
    }
    try {
        ForEachSelectedTable(*this, [&](const source::Table& table) {
            const std::string targetName = MapTableName(table.name(), false);
            const auto& keys = table.keys();
            const std::vector<std::string> tableColumns = columnNames(table);
            for (size_t j = 0; j < keys.size(); ++j) {
                const source::Key& key = keys[j];
                if (key.type == source::adKeyPrimary || key.type == source::adKeyUnique) {
                    continue;
                }
                if (key.type != source::adKeyForeign) {
                    throw Exception(Format("Unknown key type (%d", key.type));
                }
                const std::string relatedTable = catalogSpelling(key.relatedTable, tableNames);
                if (IsTableFailed(relatedTable)) {
                    DoScriptingFeedback(
                        Format("Note: a foreign key of table %s left out: the table it refers to, "
                               "%s, was left out",
                               table.name(), relatedTable));
                    continue;
                }
                ForeignKeyFacts facts;
                facts.constraintName = NameMap().ObjectNames().claim(
                    Format("%sKey%d", MapTableName(table.name(), true), j), TUniqueNames::Keep::End);
                const source::Table* related = findTable(catalog, relatedTable);
                std::vector<std::string> relatedColumns;
                if (related != nullptr) {
                    try {
                        relatedColumns = columnNames(*related);
                    } catch (const Exception&) {
                        // Only the spelling is lost: the names stay as the key gives them.
                    }
                }
                for (const auto& column : key.columns) {
                    facts.columns.push_back(
                        MapColumnName(table.name(), catalogSpelling(column.name, tableColumns), false));
                    facts.relatedColumns.push_back(
                        MapColumnName(relatedTable, catalogSpelling(column.relatedColumn, relatedColumns), false));
                }
                facts.relatedTable = MapTableName(relatedTable, false);
                facts.deleteRule = key.deleteRule;
                facts.updateRule = key.updateRule;
                AddScript("KEY: (" + targetName + ")", ForeignKeyLines(targetName, facts));
            }
        });
    } catch (const source::SourceError& e) {
        // A provider without keys ends the step quietly; tables after it get no key sections.
        if (e.number() != source::kErrNotSupported) {
            throw;
        }
    }
}

}  // namespace tessel
