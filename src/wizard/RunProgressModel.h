#pragma once

// What the migrate page shows of a run, without any widget: the tables with their rows written and failed
// and the first causes of their failures, the overall line (tables and rows done of all, rows/s, time left),
// the current table's line, and how the bar looks. Fed with the run's progress events and its outcome; every
// call names the seconds since the run began, so that the arithmetic is the same in a test as on a clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "migrate/RunOutcome.h"

namespace tessel::wizard {

// One entry of the error report, as the page lists it under its table.
struct RunCause {
    std::string message;  // the engine's message, on one line
    std::string row;      // "Values: ..." of a failed row, empty for a table or a statement that failed
    std::string details;  // the whole entry: the failing statement, the values and the message
};

// A table of the data stage as the page lists it.
struct RunTableState {
    std::string table;        // as the pump names it
    std::string targetTable;  // the target name, else the pump's name
    int64_t rowsRead = 0;
    int64_t rowsWritten = 0;
    int64_t rowsFailed = 0;
    int64_t rowsTotal = -1;  // counted before the table was pumped, else -1
    double fraction = -1;    // how far it is, 0 to 1, -1 unknown
    bool finished = false;
    bool kept = false;             // loaded completely by the run that was resumed
    bool tableFailed = false;      // ended early with a table-level error
    std::vector<RunCause> causes;  // the first kCausesShown entries of its report
    int64_t causesTotal = 0;       // every entry the report kept for it

    const std::string& name() const { return targetTable.empty() ? table : targetTable; }
    bool failed() const { return rowsFailed > 0 || tableFailed; }
    // "done", "12 rows failed", "kept", "loading", "not finished" ...
    std::string status(bool runEnded) const;
};

enum class BarLook {
    Normal,
    Failed,  // rows failed, a table failed or the run did
};

class RunProgressModel {
  public:
    static constexpr size_t kCausesShown = 3;

    // tablesTotal: the run's pump scripts (0 for a run without data).
    explicit RunProgressModel(int tablesTotal);

    void stage(TRunStage stage, double seconds);
    void table(const TTableProgress& progress, double seconds);
    // The run's end: the final counts and the causes of what failed.
    void ended(const TMigrationOutcome& outcome, double seconds);

    const std::vector<RunTableState>& tables() const { return m_tables; }
    // Entries of the report outside the data stage (statements of other steps).
    const std::vector<RunCause>& otherCauses() const { return m_otherCauses; }
    int64_t otherCausesTotal() const { return m_otherCausesTotal; }
    bool hasEnded() const { return m_ended; }

    // "3 of 9 tables, 125,000 of 400,000 rows, 5,100 rows/s, ETA 1:02"; "2 of 2 tables, 40 rows, 3 failed, in
    // 12s". Empty before the data stage. The rows of all tables only once every table's count is known.
    std::string overallText() const;
    // The current table: "ORDERS: 59,999 of 500,000 rows, 12%, ETA 1:10"; empty outside the data stage.
    std::string tableText() const;
    // The bar in per mille: rows of all where every count is known, else tables done with the current one's
    // part; after the run, rows written of rows read. nullopt while nothing tells how far the run is.
    std::optional<int> overallPermille() const;
    // The current table's part in per mille; nullopt when unknown.
    std::optional<int> tablePermille() const;
    BarLook barLook() const;
    // The words on the bar: "42%", "3 rows failed", "0 rows written", "stopped".
    std::string barText() const;

  private:
    RunTableState& stateOf(const std::string& table);
    int64_t rowsRead() const;
    int64_t rowsReadThisRun() const;
    std::optional<int64_t> rowsTotal() const;
    double dataSeconds() const;

    int m_tablesTotal;
    TRunStage m_stage = TRunStage::CreatingDatabase;
    std::vector<RunTableState> m_tables;
    std::vector<double> m_tableStarted;  // seconds at each table's first report
    std::vector<RunCause> m_otherCauses;
    int64_t m_otherCausesTotal = 0;
    std::optional<double> m_dataStarted;
    double m_now = 0;
    std::optional<double> m_dataEnded;
    bool m_ended = false;
    bool m_runFailed = false;
    bool m_stopped = false;
};

}  // namespace tessel::wizard
