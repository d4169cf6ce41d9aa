#include "DefaultsGrid.h"

#include "core/Strings.h"

namespace tessel::wizard {

std::vector<TRuleRow> gridRowsFromLines(const std::vector<std::string>& lines) {
    std::vector<TRuleRow> rows(lines.size() + 1);
    size_t next = 0;
    for (const auto& line : lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        rows[next++] = {line.substr(0, eq), line.substr(eq + 1)};
    }
    return rows;
}

std::vector<std::string> linesFromGridRows(const std::vector<TRuleRow>& rows) {
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string name = trim(row.name);
        if (!name.empty()) {
            lines.push_back(name + "=" + row.value);
        }
    }
    return lines;
}

}  // namespace tessel::wizard
