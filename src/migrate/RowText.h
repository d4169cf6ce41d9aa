#pragma once

// What the data pump and the SQL-file writer both know of a table's rows: the name a pump tag gives the
// table, the default-value rules for NULLs, and the texts of the error report.

#include <optional>
#include <string>
#include <vector>

#include "source/Source.h"

namespace tessel {

extern const std::string kPumpTag;  // "PUMP: ("

// The source table of a pump tag: from the tag's eighth character, at most 1024, without the closing
// parenthesis.
std::string PumpSourceName(const std::string& tag);
// The same in square brackets when it holds a blank: the name the progress texts and the rules use.
std::string PumpTableName(const std::string& tag);
// The source table of such a name: its brackets taken off again (the inverse of PumpTableName).
std::string SourceNameOfPumpTable(const std::string& pumpTableName);

// The rules "T.C=", "*.C=", "T.*=" and "C=" that give a NULL its value, tried in this order.
class TDefaultRules {
  public:
    explicit TDefaultRules(const std::vector<std::string>& rules) : m_rules(rules) {}
    // The rule's value for a NULL in a column of a table, if a rule applies.
    bool find(const std::string& table, const std::string& column, std::string& value) const;

  private:
    const std::vector<std::string>& m_rules;
};

// What a NULL of a column is loaded as: nothing (it stays NULL) without a rule; with one, the rule's text, or
// for a Boolean column "0" when the rule is empty or begins with "F" and "1" otherwise.
std::optional<std::string> NullRuleValue(const std::string* rule, bool boolean);

// "Values: " and every column as "name [value]; ", "[Null]" or "[Blob]".
std::string DescribeRow(const source::RowSet* rowSet);
// The same for values copied from a row set: its fields give the names and types, `values` the values.
std::string DescribeRow(const std::vector<source::Field>& fields, const std::vector<source::Variant>& values);
// The column names, separated by ",".
std::string FieldNameList(const source::RowSet& rowSet);
// Each line followed by CR LF.
void AppendLines(std::string& out, const std::vector<std::string>& lines);

}  // namespace tessel
