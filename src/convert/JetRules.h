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

// Why a check condition (in the target's syntax, after translation or rewriting) is not one expression that
// can stand between the parentheses of a CHECK: a parenthesis it closes without having opened it or leaves
// open, a statement terminator (";" or "^") or a comment opener outside a string literal, a literal it leaves
// open, a NUL byte. Nothing for a sound condition. A rule from a source file is text a hostile author wrote:
// pasted into a script unchecked it could end the statement and run its own ones when the script is loaded.
std::optional<std::string> CheckConditionFault(std::string_view condition);

}  // namespace tessel
