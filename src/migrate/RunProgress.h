#pragma once

// What a running migration tells its caller while it runs, and how the caller stops it. Nothing here knows
// of a window or a terminal: the wizard and the command line each turn it into their own display.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tessel {

// The steps of a run, in the order they happen.
enum class TRunStage {
    CreatingDatabase,
    Connecting,
    Udfs,
    Domains,
    Tables,
    Data,
    Indexes,
    Checks,
    Generators,
    GeneratorValues,
    Triggers,
    Keys,
    Finished,
};

std::string_view RunStageName(TRunStage stage);
// The word the tags of a stage's scripts begin with ("PUMP: (" for the data stage); empty for stages without
// scripts.
std::string_view RunStageTagWord(TRunStage stage);

// The progress text the data stage sends after each committed batch of a thousand rows ("3K records committed
// for T."), and whether a text is one: a display that shows a live count of the rows leaves these out.
std::string BatchCommitText(int thousands, const std::string& table);
bool IsBatchCommitText(std::string_view text);

// Where the data stage stands with one table. Counts only grow while the table runs.
struct TTableProgress {
    std::string sourceTable;   // as the pump names it (the name of its PUMP tag, bracketed when it holds a blank)
    std::string targetTable;   // the target name the name map holds for it, else the source name
    int64_t rowsRead = 0;      // source rows reached
    int64_t rowsWritten = 0;   // rows committed (or written to the SQL file)
    int64_t rowsFailed = 0;    // rows reported as failed
    int64_t rowsTotal = -1;    // the table's row count where known (counted on request), else -1
    double fractionRead = -1;  // 0 to 1 where the source can tell how far it has read (text files), else -1
    bool finished = false;     // the last report of this table
};

// The receiver of structured progress; an empty member is not called. Called on the threads of the run (tables
// loaded side by side report from threads of their own), one call at a time: a window marshals the values to
// its own thread.
struct TProgressSink {
    std::function<void(TRunStage stage)> onStage;
    std::function<void(const TTableProgress& table)> onTable;
};

struct TRunControl {
    TProgressSink progress;
    // Checked before every row and every statement: a stop commits nothing more and ends the run.
    std::stop_token stop;
    // Count each table's rows before pumping it (a COUNT(*) on the source: costs a scan on some sources).
    bool countRows = false;
    // Where every entry of the error report is written the moment it is reported (the file replaced at the first
    // entry, none made when there is none); empty for none. The outcome keeps only the first entries in memory.
    std::string errorReportFile;
    // The folder the rows that fail are kept in, to be fixed and loaded again (TRejectFiles); empty for none.
    std::string rejectsFolder;
    // Go on with the unfinished run whose progress the target holds: keep its complete tables and done
    // statements, load the table it was cut in again, then do the rest. Refused (EResumeRefused, nothing
    // changed) for a target without such records or of another script.
    bool resume = false;
};

}  // namespace tessel
