#pragma once

// Jet column validation rules in the target's own syntax. A rule is a condition on one column with the column
// left out (">0 And <1000", "Is Null Or Like \"A*\"", "<Date()"); the translation names the column in every
// comparison and spells Jet's functions, literals and wildcards the way the target reads them.

#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// The condition for a CHECK constraint on `column` (a target name as statements write it), or nothing when the
// rule uses something the target cannot express (another function, a field reference, a character class):
// such a rule is better left out than made into a statement that is sure to fail.
//   Date() -> CURRENT_DATE (dialect 1, which has no date-only type: CAST('TODAY' AS DATE)),
//   Now() -> CURRENT_TIMESTAMP, Time() -> CURRENT_TIME (dialect 3 only),
//   #1/31/2000# -> '2000-01-31', "text" -> 'text', Like "A*?" -> LIKE 'A%_',
//   Is [Not] Null, Not Null, In (...), Between ... And ..., <>, Not, parentheses, arithmetic.
std::optional<std::string> TranslateJetRule(std::string_view rule, std::string_view column, bool useDialect3);

}  // namespace tessel
