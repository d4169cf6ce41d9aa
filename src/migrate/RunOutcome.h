#pragma once

// The one value a migration run returns: what each table did, the collected error report, and what ended
// the run early (a failure or a stop request), if anything did.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "migrate/RunProgress.h"

namespace tessel {

// What the data stage did with one source table.
struct TTableResult {
    std::string table;         // the table name as the pump uses it (in brackets when it holds a blank)
    std::string targetTable;   // the target name the name map holds for it, else the source name
    int64_t rowsRead = 0;      // source rows the pump reached
    int64_t rowsWritten = 0;   // rows inserted and committed (or written to the SQL file)
    int64_t rowsFailed = 0;    // rows reported as failed
    double seconds = 0;        // time spent on the table's rows
    bool tableFailed = false;  // the table ended early with a table-level error
    bool kept = false;         // loaded completely by the run this one resumed: kept as it was
    bool cut = false;          // a stop or a failure of the run ended it before its last row
};

// One entry of the error report: a statement, a table or a row that failed while the run went on.
struct TRunError {
    std::string kind;     // the failure's kind name ("EFirebirdError", "Exception" ...)
    std::string table;    // the pump table of a row or table failure, empty for a statement of another stage
    std::string row;      // "Values: ..." of a failed row, empty otherwise
    std::string message;  // the engine's message
    std::string text;     // the entry as the report prints it
};

// The failure that ended a run: its kind name and message, as the unattended log and the error box show them.
struct TRunFailure {
    std::string kind;
    std::string message;
};

// Where a stopped run stopped. Batches committed before it stay in the target.
struct TStopPoint {
    TRunStage stage = TRunStage::Connecting;
    std::string table;          // the data stage's table, empty in other stages
    int64_t rowsCommitted = 0;  // rows of that table committed before the stop
};

// A table of the data stage with its committed rows.
struct TKeptTable {
    std::string table;  // as the pump names it
    int64_t rows = 0;
};

// What a database run that did not finish left in its target, from the progress records there: what a resumed
// run keeps, what it loads again, and what it still has to do.
struct TKeptWork {
    std::vector<TKeptTable> complete;     // tables loaded to their end: kept by a resume
    std::optional<TKeptTable> cut;        // the table the run was loading: emptied and loaded again
    std::vector<std::string> notLoaded;   // tables not begun
    std::vector<TRunStage> stagesNotRun;  // the stages (data among them) not done, in their order
};

struct TMigrationOutcome {
    // However many rows fail, memory holds this many entries of the report; the rest are counted, and where the
    // caller gave a report file (TRunControl::errorReportFile) every entry is in it.
    static constexpr size_t kKeptErrors = 1000;

    std::vector<TTableResult> tables;
    std::vector<TRunError> errors;  // the first kKeptErrors entries
    int64_t errorCount = 0;         // every entry, kept or not
    std::optional<TRunFailure> failure;
    std::optional<TStopPoint> stopped;
    // After a stop or a failure of a database run that recorded its progress in the target: what is there.
    std::optional<TKeptWork> kept;
    // A resumed run: the report file holds the entries of the run it resumes, and this run's follow them.
    bool earlierReport = false;

    // Ran to its end without a failure or a stop (the report may still hold errors).
    bool completed() const { return !failure && !stopped; }
    // The report as lines: "------", the entry's text and " " for each kept entry, then a line that says how many
    // more there were when not all were kept.
    std::vector<std::string> reportLines() const;
};

}  // namespace tessel
