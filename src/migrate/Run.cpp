#include "migrate/Run.h"

#include <ctime>
#include <exception>
#include <filesystem>

#include "core/Exception.h"
#include "migrate/RejectFiles.h"
#include "migrate/RowText.h"

namespace tessel {

TRun::TRun(const TConvertInfo& info, const TRunControl& control, TFeedbackEvent feedback)
    : m_info(info), m_control(control), m_feedback(std::move(feedback)) {
    if (!control.rejectsFolder.empty()) {
        m_rejects = std::make_unique<TRejectFiles>(control.rejectsFolder, info);
    }
}

TRun::~TRun() = default;

std::string ResumedReportLine() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char stamp[32] = "";
    if (::gmtime_r(&now, &utc) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &utc);
    }
    return std::string("====== A resumed run begins at ") + stamp +
           "; the entries above are those of the run it resumes ======";
}

void TRun::removeEarlierRecords() {
    if (m_rejects) {
        m_rejects->removeEarlierFiles();
    }
    if (!m_control.errorReportFile.empty() && !m_reportFile) {
        std::error_code ec;
        std::filesystem::remove(m_control.errorReportFile, ec);
    }
}

void TRun::setResumed(TRecordedRun recorded) {
    if (m_rejects) {
        std::vector<TRejectFiles::KeptTable> kept;
        const auto& scripts = m_info.Scripts();
        for (const TRecordedTable& table : recorded.tables) {
            if (table.complete && table.script >= 0 && static_cast<size_t>(table.script) < scripts.size()) {
                const TScript& script = scripts[static_cast<size_t>(table.script)];
                kept.push_back({table.name, PumpSourceName(script.tag), script.lines});
            }
        }
        m_rejects->keep(std::move(kept));
    }
    if (!m_control.errorReportFile.empty()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(m_control.errorReportFile, ec);
        m_outcome.earlierReport = !ec && size > 0;
    }
    m_resumed = std::move(recorded);
}

void TRun::feedback(const std::string& text) const {
    if (m_feedback) {
        const std::lock_guard lock(m_mutex);
        m_feedback(text);
    }
}

void TRun::report(TRunError entry) {
    if (m_info.InterruptOnErrors) {
        throw Exception(entry.text);
    }
    const std::lock_guard lock(m_mutex);
    if (!m_control.errorReportFile.empty()) {
        if (!m_reportFile) {
            // A resumed run's report goes on after the entries of the run it resumes: those stay true of the
            // tables and statements it keeps.
            m_reportFile = std::make_unique<TextFileWriter>(
                m_control.errorReportFile,
                m_outcome.earlierReport ? TextFileWriter::Mode::Append : TextFileWriter::Mode::Replace);
            if (m_outcome.earlierReport) {
                m_reportFile->writeLine(ResumedReportLine());
            }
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
    const std::lock_guard lock(m_mutex);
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
    const std::lock_guard lock(m_mutex);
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
        const std::lock_guard lock(m_mutex);
        m_control.progress.onTable(table);
    }
}

}  // namespace tessel
