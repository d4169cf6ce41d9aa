/*
 * For each selected table, adds a pump script built from the table's mapped target name and the
 * mapped target names of all its columns, listed in the catalog's column order.
 */
#include "convert/ConvertInfoUnit.h"
#include "convert/GenerationWalk.h"
#include "convert/ScriptBuilders.h"

namespace tessel {

void TConvertInfo::GeneratePumpScripts() {
    ForEachSelectedTable(*this, [this](const source::Table& table) {
        const std::string targetName = MapTableName(table.name(), false);
        std::vector<std::string> columns;
        columns.reserve(table.columns().size());
        for (const auto& column : table.columns()) {
            columns.push_back(MapColumnName(table.name(), column.name, false));
        }
        // The tag keeps the source name: the pump reads that table.
        AddScript("PUMP: (" + table.name() + ")", PumpScriptLines(targetName, columns));
    });
}

}  // namespace tessel
