#pragma once

// Pure builders of the generated statements: they take names the generation steps have already mapped
// to target names and return the script's lines (one statement, no closing semicolon).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// "  name," for every name but the last, which has no comma.
void AddColumnLines(const std::vector<std::string>& names, std::vector<std::string>& lines);

// Parameterised INSERT naming every column, each value the parameter ":" + column.
std::vector<std::string> PumpScriptLines(std::string_view table, const std::vector<std::string>& columns);

std::vector<std::string> PrimaryKeyLines(std::string_view table, const std::vector<std::string>& columns);
std::vector<std::string> IndexLines(std::string_view indexName, bool unique, std::string_view table,
                                    const std::vector<std::string>& columns);

// Keeps only 0-9, A-Z, a-z and "_", and puts "IX_" in front when the first character left is no letter;
// fails with "Invalid index name %s for parsing" when nothing is left.
std::string CleanIndexName(std::string_view name);
// The target name of an index: source name + counter, cut to its last 31 characters, cleaned, and kept
// within 31 characters when the "IX_" prefix was added.
std::string IndexName(std::string_view sourceName, int counter);

struct ForeignKeyFacts {
    std::string constraintName;
    std::vector<std::string> columns;
    std::string relatedTable;
    std::vector<std::string> relatedColumns;
    int deleteRule = 0;  // 0 none, 1 cascade, 2 set null, 3 set default
    int updateRule = 0;
};
// Fails with "Unknown key rule (n" for a rule number outside 0 to 3.
std::vector<std::string> ForeignKeyLines(std::string_view table, const ForeignKeyFacts& key);

// A Jet validation rule as a condition on the column: the column's name goes in front of the rule and
// after every joining AND/OR outside quotes; in dialect 3 double quotes become single quotes. The AND of a
// BETWEEN is left alone.
std::string RewriteValidationRule(std::string_view rule, std::string_view column, bool useDialect3);
std::vector<std::string> CheckLines(std::string_view table, std::string_view constraintName,
                                    std::string_view condition);

// "G_" + table + column + "Gen" + n, cut to its last 31 characters.
std::string GeneratorName(std::string_view tableBare, std::string_view columnBare, int n);
// "GetNext" + generator, cut to its last 31 characters.
std::string TriggerName(std::string_view generator);
std::vector<std::string> TriggerLines(std::string_view trigger, std::string_view table, std::string_view column,
                                      std::string_view generator);

// Cuts the lines of UDF declaration files into declarations, each ending with a semicolon at the end of its
// last line. Text after a file's last semicolon carries over to the next line fed.
class UdfDeclarationSplitter {
  public:
    // Adds a line; returns the declaration it completes (trimmed, without its semicolon), if any. Fails with
    // "Incorrect UDF termination: \";\" expected" when a semicolon is not the last non-blank character.
    std::optional<std::string> addLine(std::string_view line);

  private:
    std::string m_text;
};

}  // namespace tessel
