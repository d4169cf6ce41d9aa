#include "migrate/Run.h"

#include "core/Exception.h"

namespace tessel {

void TRun::feedback(const std::string& text) const {
    if (m_feedback) {
        m_feedback(text);
    }
}

void TRun::report(TRunError entry) {
    if (m_info.InterruptOnErrors) {
        throw Exception(entry.text);
    }
    if (!m_control.errorReportFile.empty()) {
        if (!m_reportFile) {
            m_reportFile = std::make_unique<TextFileWriter>(m_control.errorReportFile);
        }
        m_reportFile->writeLine("------");
        m_reportFile->writeLine(entry.text);
        m_reportFile->writeLine(" ");
    }
    ++m_outcome.errorCount;
    if (m_outcome.errors.size() < TMigrationOutcome::kKeptErrors) {
        m_outcome.errors.push_back(std::move(entry));
    }
}

void TRun::closeReport() {
    if (m_reportFile) {
        m_reportFile->close();
        m_reportFile.reset();
    }
}

void TRun::enterStage(TRunStage stage) {
    m_stage = stage;
    if (m_control.progress.onStage) {
        m_control.progress.onStage(stage);
    }
}

void TRun::tableProgress(const TTableProgress& table) const {
    if (m_control.progress.onTable) {
        m_control.progress.onTable(table);
    }
}

}  // namespace tessel
