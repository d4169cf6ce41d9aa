#include <unordered_map>
#include <unordered_set>

#include "convert/ConvertInfoUnit.h"
#include "convert/GenerationWalk.h"
#include "convert/ScriptBuilders.h"
#include "core/Strings.h"

namespace tessel {

namespace {

constexpr const char* kValidationRule = "Jet OLEDB:Column Validation Rule";

// Constraint names are unique in the target database, while equal column names with rules occur in several
// tables: a repeated name gets a number, counted on per name so that many repeats stay cheap.
class ConstraintNames {
  public:
    std::string unique(const std::string& base) {
        std::string name = ShortenName(base);
        int& next = m_nextNumber.try_emplace(base, 2).first->second;
        while (!m_used.insert(toUpperAscii(name)).second) {
            name = ShortenName(base + std::to_string(next++));
        }
        return name;
    }

  private:
    std::unordered_set<std::string> m_used;             // in capitals: the target compares them so
    std::unordered_map<std::string, int> m_nextNumber;  // next number to try after a base name
};

}  // namespace

void TConvertInfo::GenerateCheckScripts() {
    ConstraintNames constraintNames;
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
            std::string constraint = constraintNames.unique(MapColumnName(column.name, true) + "Check");
            AddScript("CHECK: " + targetName + " (" + column.name + ")", CheckLines(targetName, constraint, condition));
        }
        return true;
    });
}

}  // namespace tessel
