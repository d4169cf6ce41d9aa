#pragma once

// The migration engine: TMigrationManager runs the script list of a TConvertInfo against a Firebird
// database (created or existing), or writes it with the data as literal INSERT statements to one SQL file.
// Its stages run in a fixed order; the data stage is TDataPump, the SQL file TSqlFileWriter.

#include <functional>
#include <memory>
#include <string>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "migrate/RunOutcome.h"
#include "migrate/RunProgress.h"
#include "source/Source.h"

namespace tessel {

class TRun;
class TSqlFileWriter;
class TProgressRecorder;
namespace firebird {
class Database;
class Transaction;
class Query;
}  // namespace firebird

// One statement stage: its progress text (or none), the stage, and the word its scripts' tags begin with.
struct StageStep {
    const char* feedback;
    TRunStage stage;
};

class EDialectDowngrade : public Exception {
  public:
    EDialectDowngrade() : Exception("The database does not support the requested dialect.", "EDialectDowngrade") {}
};

class TMigrationManager {
  public:
    using TConnectionOpener = std::function<std::unique_ptr<source::Connection>(const std::string&)>;

    TMigrationManager();
    ~TMigrationManager();
    TMigrationManager(const TMigrationManager&) = delete;
    TMigrationManager& operator=(const TMigrationManager&) = delete;

    // The progress texts ("Creating tables...", "1K records committed for T.").
    TFeedbackEvent OnFeedback;
    // Opens the source connection; empty means source::openConnection.
    TConnectionOpener ConnectionOpener;

    // Creates or opens the target, runs every stage in order and closes both connections. It only reads the
    // settings and their name map. Nothing escapes: failed statements, tables and rows are in the outcome's
    // report (or end the run with InterruptOnErrors), and the failure or stop that ended the run is in the
    // outcome too.
    TMigrationOutcome Execute(const TConvertInfo& info, const TRunControl& control = {});

  private:
    void runStages(TRun& run);
    void runStage(TRun& run, const StageStep& step);
    void createTargetDatabase(TRun& run);
    void openConnections(TRun& run);
    void closeConnections(TRun& run);
    // The data stage with up to ParallelTables tables at once, each on connections of its own.
    void loadTablesSideBySide(TRun& run);
    void executeStatement(const TScript& script, TRunStage stage, int64_t statementsDone);
    // Makes the target's progress records (a fresh run), or takes them up (a resumed one).
    void startRecords(TRun& run);
    // Records, in a transaction of its own, that the run is at a stage with that many statements done.
    void recordPosition(TRun& run, TRunStage stage, int64_t statementsDone);

    std::unique_ptr<source::Connection> m_source;
    // Declared in this order so that the query and transaction go before the database they belong to.
    std::unique_ptr<firebird::Database> m_database;
    std::unique_ptr<firebird::Transaction> m_transaction;
    std::unique_ptr<firebird::Query> m_query;
    std::unique_ptr<TSqlFileWriter> m_writer;
    // On the run's own attachment: goes before the database.
    std::unique_ptr<TProgressRecorder> m_recorder;
    // The target is loaded with forced writes off: one this run creates, or the one a run created that it resumes.
    bool m_loadsUnforced = false;
    // The target holds this run's progress records (made by it, or taken up by a resume).
    bool m_recordsStarted = false;
};

// A run of the settings' own migration: the manager with the settings' OnExecutionFeedback, then, when the
// run was neither ended by a failure nor stopped, OnShowErrors with the report (also when it is empty) and
// OnFinish.
TMigrationOutcome Execute(const TConvertInfo& info, const TRunControl& control = {});

}  // namespace tessel
