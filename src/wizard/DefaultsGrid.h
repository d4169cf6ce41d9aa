#pragma once

// The default-value rules as the editor's grid shows them, without widgets: "name=value" lines into grid
// rows and back.

#include <string>
#include <vector>

namespace tessel::wizard {

struct TRuleRow {
    std::string name;
    std::string value;
    bool operator==(const TRuleRow&) const = default;
};

// The grid's rows below the header for these lines: one more than there are lines (the spare row). Each line
// with "=" fills the next row (the name before its first "=", the value after it, further "=" included); a
// line without "=" is skipped and takes no row, so its row stays empty at the end.
std::vector<TRuleRow> gridRowsFromLines(const std::vector<std::string>& lines);

// The lines for the grid's rows: a row whose name is blank (blanks and control characters trimmed) is left
// out; the value is kept as typed.
std::vector<std::string> linesFromGridRows(const std::vector<TRuleRow>& rows);

}  // namespace tessel::wizard
