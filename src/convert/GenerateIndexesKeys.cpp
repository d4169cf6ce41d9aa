#include "convert/ConvertInfoUnit.h"
#include "convert/GenerationWalk.h"
#include "convert/ScriptBuilders.h"
#include "core/Format.h"
#include "core/Strings.h"

namespace tessel {

void TConvertInfo::GenerateIndexScripts() {
    int counter = 0;  // runs over every table of the step, so index names stay unique in the target
    ForEachSelectedTable(*this, [&](const source::Table& table) {
        const std::string targetName = MapTableName(table.name(), false);
        std::string previousColumnList;
        for (const auto& index : table.indexes()) {
            // The source layer reads a table's index facts in one piece, so no single index can meet an
            // unsupported operation here; a table whose indexes cannot be read fails as a whole.
            std::vector<std::string> columns;
            columns.reserve(index.columns.size());
            for (const auto& name : index.columns) {
                columns.push_back(MapColumnName(table.name(), name, false));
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
    try {
        ForEachSelectedTable(*this, [&](const source::Table& table) {
            const std::string targetName = MapTableName(table.name(), false);
            const auto& keys = table.keys();
            for (size_t j = 0; j < keys.size(); ++j) {
                const source::Key& key = keys[j];
                if (key.type == source::adKeyPrimary || key.type == source::adKeyUnique) {
                    continue;
                }
                if (key.type != source::adKeyForeign) {
                    throw Exception(Format("Unknown key type (%d", key.type));
                }
                ForeignKeyFacts facts;
                facts.constraintName = NameMap().ObjectNames().claim(
                    Format("%sKey%d", MapTableName(table.name(), true), j), TUniqueNames::Keep::End);
                for (const auto& column : key.columns) {
                    facts.columns.push_back(MapColumnName(table.name(), column.name, false));
                    facts.relatedColumns.push_back(MapColumnName(key.relatedTable, column.relatedColumn, false));
                }
                facts.relatedTable = MapTableName(key.relatedTable, false);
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
