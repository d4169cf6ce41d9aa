#pragma once

// What a verification found: per table the row counts of both sides, whether their digests agree, and up to
// N rows that differ, with source and target values side by side; overall whether everything matched. Shown
// as a text table or as JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

// One key whose rows differ: the row as the source has it, as the target has it (nothing where that side
// has no row of the key), each value as its canonical text (nothing for NULL).
struct TRowDifference {
    using Values = std::vector<std::optional<std::string>>;
    std::string key;  // "ID=7", or the row's values when the table has no primary key
    std::optional<Values> source;
    std::optional<Values> target;
    int64_t sourceRows = 0;  // rows of this key on each side (more than one only without a primary key)
    int64_t targetRows = 0;
};

struct TTableVerification {
    std::string table;        // as the pump names it
    std::string targetTable;  // as the target's catalog stores it
    int64_t sourceRows = 0;
    int64_t targetRows = 0;
    bool digestEqual = false;
    std::vector<std::string> columns;  // the target columns compared, in the order of the values below
    std::vector<std::string> keyColumns;
    int64_t differingKeys = 0;  // keys whose rows differ; only the first few are in differences
    std::vector<TRowDifference> differences;
    std::string failure;  // why the table could not be compared; empty when it was

    bool matches() const { return failure.empty() && digestEqual && sourceRows == targetRows; }
};

struct TVerifyOutcome {
    std::vector<TTableVerification> tables;
    std::string failure;   // what kept the verification from running at all
    bool stopped = false;  // a stop request ended it before every table was compared

    bool ok() const;
    // One line per table (rows source and target, digest equal, differing rows), then each differing row
    // with its values side by side, then a summary line.
    std::string textTable() const;
    std::string json() const;
};

}  // namespace tessel
