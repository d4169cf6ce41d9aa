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

// How far a table of the source was compared.
enum class TTableCheck {
    Rows,       // every row, by digest and then by key
    Structure,  // a view: the migration made it an empty table, whose existence and columns are compared
    None,       // not compared: `reason` says why
};

enum class TTableStatus { Equal, Different, StructureOnly, NotCompared };

// A column left out of a table's digest, and why; the rest of the table is compared.
struct TColumnNotCompared {
    std::string column;
    std::string reason;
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
    TTableCheck check = TTableCheck::Rows;
    // Why a table is not compared (check None). A table the settings left out is no fault of the migration;
    // any other reason is.
    std::string reason;
    bool selected = true;
    std::vector<TColumnNotCompared> columnsNotCompared;
    std::vector<std::string> missingColumns;  // source columns the target table lacks (a structure check)

    TTableStatus status() const;
    // What the table's outcome says of the migration: true unless it differs, or could not be compared for
    // a reason other than being left out by the settings.
    bool matches() const;
};

// The word a status is shown with: "equal", "different", "structure only", "not compared".
const char* StatusName(TTableStatus status);

struct TVerifyOutcome {
    std::vector<TTableVerification> tables;
    std::string failure;   // what kept the verification from running at all
    bool stopped = false;  // a stop request ended it before every table was compared

    bool ok() const;
    // The closing line: "Every table matches (3).", or what matched, what differed and what was not compared.
    std::string summary() const;
    // One line per table (rows source and target, digest equal, differing rows), then each differing row
    // with its values side by side, then a summary line.
    std::string textTable() const;
    std::string json() const;
};

}  // namespace tessel
