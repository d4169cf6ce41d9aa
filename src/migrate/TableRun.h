#pragma once

// The data stage's state for the one table it is at: the counts of its result, the rows of the open batch,
// and the progress reports to the caller.

#include <cstdint>
#include <optional>
#include <string>

#include "migrate/Run.h"
#include "source/Source.h"

namespace tessel {

class TTableRun {
  public:
    // table: as the pump names it; sourceTable: the name the name map knows; targetTable: the target name.
    TTableRun(TRun& run, std::string table, std::string sourceTable, std::string targetTable);

    TTableResult result;
    int64_t uncommitted = 0;  // rows inserted since the last commit

    const std::string& table() const { return result.table; }
    const std::string& sourceTable() const { return m_sourceTable; }
    void setRowsTotal(int64_t total) { m_progress.rowsTotal = total; }

    // Before each row: stops the run when the caller asked for it, and reports progress now and then.
    void beforeRow(const source::RowSet& rows) { beforeRow(rows.fractionRead()); }
    // The same for a row read ahead, with how far its row set had read when the row was read. Kept for every
    // row, so that the table's last report says how far it got (all of it, for a table read to its end).
    void beforeRow(double fractionRead) {
        m_run.checkStop();
        m_progress.fractionRead = fractionRead;
        if ((result.rowsRead & kReportEvery) == 0) {
            report(std::nullopt, false);
        }
    }
    // Reports the counts as they stand; `finished` on the table's last report.
    void report(const source::RowSet* rows, bool finished) {
        report(rows != nullptr ? std::optional<double>(rows->fractionRead()) : std::nullopt, finished);
    }
    // The same, with how far the row set has read where it is known.
    void report(std::optional<double> fractionRead, bool finished);

  private:
    static constexpr int64_t kReportEvery = 127;  // a report every 128 rows: cheap and often enough to watch

    TRun& m_run;
    std::string m_sourceTable;
    TTableProgress m_progress;
};

}  // namespace tessel
