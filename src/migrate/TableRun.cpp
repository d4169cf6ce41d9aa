#include "migrate/TableRun.h"

namespace tessel {

TTableRun::TTableRun(TRun& run, std::string table, std::string sourceTable, std::string targetTable)
    : m_run(run), m_sourceTable(std::move(sourceTable)) {
    result.table = std::move(table);
    result.targetTable = std::move(targetTable);
    m_progress.sourceTable = result.table;
    m_progress.targetTable = result.targetTable;
}

void TTableRun::report(std::optional<double> fractionRead, bool finished) {
    m_progress.rowsRead = result.rowsRead;
    m_progress.rowsWritten = result.rowsWritten;
    m_progress.rowsFailed = result.rowsFailed;
    if (fractionRead) {
        m_progress.fractionRead = *fractionRead;
    }
    m_progress.finished = finished;
    m_run.tableProgress(m_progress);
}

}  // namespace tessel
