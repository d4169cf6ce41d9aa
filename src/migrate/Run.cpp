#include "migrate/Run.h"

#include <exception>

#include "core/Exception.h"
#include "migrate/RejectFiles.h"

namespace tessel {

TRun::TRun(const TConvertInfo& info, const TRunControl& control, TFeedbackEvent feedback)
    : m_info(info), m_control(control), m_feedback(std::move(feedback)) {
    if (!control.rejectsFolder.empty()) {
        m_rejects = std::make_unique<TRejectFiles>(control.rejectsFolder, info);
    }
}

TRun::~TRun() = default;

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

std::string TRun::reject(const std::string& table, const std::string& sourceTable,
                         const std::vector<std::string>& pumpLines, const std::vector<source::Field>& fields,
                         const std::vector<source::Variant>& values, std::string_view reason) {
    if (!m_rejects) {
        return {};
    }
    try {
        return "\r\n\r\nThe row is kept in " + m_rejects->reject(table, sourceTable, pumpLines, fields, values, reason);
    } catch (const Exception& e) {
        // The report still holds the row's values.
        return "\r\n\r\nThe row could not be kept: " + e.message();
    }
}

std::string TRun::reject(const std::string& table, const std::string& sourceTable,
                         const std::vector<std::string>& pumpLines, const source::RowSet& rows,
                         std::string_view reason) {
    if (!m_rejects) {
        return {};
    }
    try {
        return "\r\n\r\nThe row is kept in " + m_rejects->reject(table, sourceTable, pumpLines, rows, reason);
    } catch (const Exception& e) {
        return "\r\n\r\nThe row could not be kept: " + e.message();
    }
}

void TRun::closeReport() {
    std::exception_ptr failure;
    if (m_rejects) {
        try {
            m_rejects->finish();
        } catch (...) {
            failure = std::current_exception();
        }
        m_rejects.reset();
    }
    if (m_reportFile) {
        m_reportFile->close();
        m_reportFile.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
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
