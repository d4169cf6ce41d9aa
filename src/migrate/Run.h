#pragma once

// What one migration run shares between its stages, the data pump and the SQL-file writer: the settings it
// only reads, the caller's control, and the outcome it fills.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "core/TextFile.h"
#include "migrate/RunOutcome.h"
#include "migrate/RunProgress.h"
#include "migrate/TargetProgress.h"
#include "source/Source.h"

namespace tessel {

// Thrown at a checkpoint once the caller has asked the run to stop. It is no failure, so no failure handler
// reports it on its way out; the handlers that roll back on anything still roll back the open batch.
struct TRunStopped {};

class TRejectFiles;

// The line of a report file after which a resumed run's entries follow those of the run it resumes.
std::string ResumedReportLine();

class TRun {
  public:
    TRun(const TConvertInfo& info, const TRunControl& control, TFeedbackEvent feedback);
    ~TRun();
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    const TConvertInfo& info() const { return m_info; }
    TMigrationOutcome& outcome() { return m_outcome; }
    const TMigrationOutcome& outcome() const { return m_outcome; }
    bool textOutput() const { return m_info.OutputType == otText; }
    bool countRows() const { return m_control.countRows; }
    bool resuming() const { return m_control.resume; }

    // Where the run records its progress in the target; none for an SQL file.
    TProgressRecorder* recorder() const { return m_recorder; }
    void setRecorder(TProgressRecorder* recorder) { m_recorder = recorder; }
    // The records a resumed run found: what it keeps.
    const std::optional<TRecordedRun>& resumed() const { return m_resumed; }
    // Also keeps what the run it resumes reported: the reject files of its complete tables, and its report
    // file, which this run's entries follow.
    void setResumed(TRecordedRun recorded);
    // A statement stage the run it resumes finished (none for a fresh run).
    bool stageDone(TRunStage stage) const { return m_resumed && stage < m_resumed->stage; }
    // How many of a stage's statements the run it resumes did.
    int64_t statementsDone(TRunStage stage) const {
        return m_resumed && stage == m_resumed->stage ? m_resumed->statementsDone : 0;
    }

    // A fresh run into a database, its target's records made: the reject files and the report file an earlier
    // run left go now, not only at the end, so that a resume after this run is killed finds only its own.
    void removeEarlierRecords();

    // A progress text ("Creating tables..."). Like every call below, safe from the threads of tables loaded side
    // by side: the caller's handlers are called one at a time.
    void feedback(const std::string& text) const;
    // With InterruptOnErrors: fails with the entry's text. Otherwise the entry joins the report.
    void report(TRunError entry);
    // Keeps a failed row of a pump table in the reject files, with its reason. Returns the text its report
    // entry ends with, naming the file and line (empty when the run keeps no reject files).
    std::string reject(const std::string& table, const std::string& sourceTable,
                       const std::vector<std::string>& pumpLines, const std::vector<source::Field>& fields,
                       const std::vector<source::Variant>& values, std::string_view reason);
    std::string reject(const std::string& table, const std::string& sourceTable,
                       const std::vector<std::string>& pumpLines, const source::RowSet& rows, std::string_view reason);
    // Completes the reject files and closes the report file the entries went to, failing when a last write
    // failed.
    void closeReport();

    void enterStage(TRunStage stage);
    TRunStage stage() const { return m_stage; }
    // Throws TRunStopped when the caller has asked to stop, or a table loaded beside this one failed the run:
    // called before every row and every statement.
    void checkStop() const {
        if (m_control.stop.stop_requested() || m_tablesAborted.load(std::memory_order_relaxed)) {
            throw TRunStopped{};
        }
    }
    bool stopRequested() const { return m_control.stop.stop_requested(); }
    // A table loaded side by side failed the run: the others stop at their next row.
    void abortTables() { m_tablesAborted.store(true, std::memory_order_relaxed); }
    void tableProgress(const TTableProgress& table) const;

  private:
    const TConvertInfo& m_info;
    const TRunControl& m_control;
    TFeedbackEvent m_feedback;
    TMigrationOutcome m_outcome;
    std::unique_ptr<TextFileWriter> m_reportFile;
    std::unique_ptr<TRejectFiles> m_rejects;
    TRunStage m_stage = TRunStage::Connecting;
    TProgressRecorder* m_recorder = nullptr;
    std::optional<TRecordedRun> m_resumed;
    // One call at a time into the caller's handlers, the report file and the reject files.
    mutable std::mutex m_mutex;
    std::atomic<bool> m_tablesAborted{false};
};

}  // namespace tessel
