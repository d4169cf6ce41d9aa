#include "convert/ConvertInfoUnit.h"
#include "convert/GenerationWalk.h"
#include "convert/JetRules.h"
#include "convert/ScriptBuilders.h"
#include "core/Format.h"

namespace tessel {

namespace {

constexpr const char* kValidationRule = "Jet OLEDB:Column Validation Rule";

}  // namespace

void TConvertInfo::GenerateCheckScripts() {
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
            const std::string columnName = MapColumnName(table.name(), column.name, false);
            std::string condition;
            if (ExtendedMapping) {
                std::optional<std::string> translated = TranslateJetRule(rule, columnName, UseDialect3);
                if (!translated) {
                    DoScriptingFeedback("Note: validation rule " + rule + " of column " + column.name + " of table " +
                                        table.name() + " left out: the target cannot express it");
                    continue;
                }
                condition = std::move(*translated);
            } else {
                condition = RewriteValidationRule(rule, columnName, UseDialect3);
            }
            if (std::optional<std::string> fault = CheckConditionFault(condition)) {
                // No check is made from it, in either output: the rest of the script must stay what it is.
                DoScriptingFeedback(Format("Note: validation rule %s of column %s of table %s refused: %s", rule,
                                           column.name, table.name(), *fault));
                continue;
            }
            // Equal column names with rules occur in several tables; constraint names are unique in the target.
            std::string constraint = NameMap().ObjectNames().claim(
                MapColumnName(table.name(), column.name, true) + "Check", TUniqueNames::Keep::End);
            AddScript("CHECK: " + targetName + " (" + column.name + ")", CheckLines(targetName, constraint, condition));
        }
        return true;
    });
}

}  // namespace tessel
