#include <unordered_set>

#include "convert/ConvertInfoUnit.h"
#include "convert/GenerationWalk.h"
#include "convert/ScriptBuilders.h"
#include "core/Strings.h"

namespace tessel {

namespace {

constexpr const char* kValidationRule = "Jet OLEDB:Column Validation Rule";

// Constraint names are unique in the target database, while equal column names with rules occur in several
// tables: a repeated name gets a number.
std::string uniqueConstraintName(const std::string& base, std::unordered_set<std::string>& used) {
    std::string name = ShortenName(base);
    for (int n = 2; !used.insert(toUpperAscii(name)).second; ++n) {
        name = ShortenName(base + std::to_string(n));
    }
    return name;
}

}  // namespace

void TConvertInfo::GenerateCheckScripts() {
    std::unordered_set<std::string> usedNames;
    ForEachSelectedTable(*this, [&](const source::Table& table) {
        const std::string targetName = MapTableName(table.name(), false);
        for (const auto& column : table.columns()) {
            std::string rule;
            try {
                rule = column.property(kValidationRule).toText();
            } catch (const source::SourceError& e) {
                // A source without validation rules ends the step at its first column.
                if (e.number() == source::kErrItemNotFound || e.number() == source::kErrNotSupported) {
                    return false;
                }
                throw;
            }
            if (rule.empty()) {
                continue;
            }
            std::string condition = RewriteValidationRule(rule, MapColumnName(column.name, false), UseDialect3);
            std::string constraint = uniqueConstraintName(MapColumnName(column.name, true) + "Check", usedNames);
            AddScript("CHECK: " + targetName + " (" + column.name + ")", CheckLines(targetName, constraint, condition));
        }
        return true;
    });
}

}  // namespace tessel
