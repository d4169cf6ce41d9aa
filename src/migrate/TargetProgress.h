#pragma once

// The progress of a database run, kept in the target itself: a small table of its own that holds the settings
// digest of the script, how far the statement stages got, and per table whether it is complete and how many
// of its rows are committed. A table's count is written in the transaction that commits its rows, so that a run
// killed at any moment leaves counts that agree with the rows. A resumed run reads it back; a finished run
// drops it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "migrate/RunOutcome.h"
#include "migrate/RunProgress.h"

namespace tessel {

namespace firebird {
class Database;
class Transaction;
class Query;
}  // namespace firebird

// The table's name: the "$" keeps it apart from every name the name map makes, and a script that names it
// anyway is refused before the run writes anything.
inline constexpr std::string_view kProgressTable = "TESSEL$RUN";

// A resume that cannot go on (no progress records, another script's target, a kept table whose rows changed),
// or a fresh run into a target that holds part of a migration. Nothing was changed in the target.
class EResumeRefused : public Exception {
  public:
    explicit EResumeRefused(const std::string& message, const char* kind = "EResumeRefused")
        : Exception(message, kind) {}
};

// A fresh run into a target that holds part of this same migration: resuming it is the way on.
class EUnfinishedRun : public EResumeRefused {
  public:
    explicit EUnfinishedRun(const std::string& message) : EResumeRefused(message, "EUnfinishedRun") {}
};

// A hash of everything of the settings that shapes the target (the scripts, the name map, the mapping options):
// the same for a script file saved and loaded again, different for another script. Passwords and the paths of
// the target and the SQL file are not part of it.
std::string SettingsDigest(const TConvertInfo& info);

// One pump script's entry.
struct TRecordedTable {
    int64_t script = 0;  // the index of its PUMP script in the script list
    std::string name;    // the pump's table name
    int64_t rows = 0;    // committed rows
    bool complete = false;
};

struct TRecordedRun {
    std::string digest;
    // The statement stage being worked on and how many of its statements are done; the stages before it are done.
    TRunStage stage = TRunStage::Udfs;
    int64_t statementsDone = 0;
    std::vector<TRecordedTable> tables;  // in script order

    const TRecordedTable* table(int64_t script) const;
};

// The records a target holds; nullopt when it holds none (or cannot be reached: the caller's own connection
// reports why).
std::optional<TRecordedRun> ReadRecordedRun(const TConvertInfo& info);

// What a stopped or failed run leaves for the next one, from the records: for the summaries of both faces.
TKeptWork DescribeKeptWork(const TConvertInfo& info, const TRecordedRun& run);

// The statement form of a pump table's target name, always quoted so that no name reaches SQL raw.
std::string QuotedTargetTable(const TConvertInfo& info, const std::string& sourceTable);

// Writes the records on the run's own attachment. Every write joins the transaction the caller holds open, so
// that it commits (or is undone) with the work it records.
class TProgressRecorder {
  public:
    TProgressRecorder(firebird::Database& database, firebird::Transaction& transaction);
    ~TProgressRecorder();
    TProgressRecorder(const TProgressRecorder&) = delete;
    TProgressRecorder& operator=(const TProgressRecorder&) = delete;

    // Whether the target holds the table (read in the open transaction, which it starts when needed).
    bool exists();
    // Makes the table with the digest, and commits.
    void create(const std::string& digest);
    // In the open transaction: the stage being worked on and how many of its statements are done.
    void position(TRunStage stage, int64_t statementsDone);
    // In the open transaction: a pump table's committed rows.
    void table(int64_t script, const std::string& name, int64_t rows, bool complete);
    // Drops the table, and commits: the run is finished.
    void drop();

  private:
    void write(const char* kind, int64_t number, const std::string& name, int64_t rows, bool done, TRunStage stage);
    void ensureTransaction();

    firebird::Transaction& m_transaction;
    std::unique_ptr<firebird::Query> m_upsert;
};

}  // namespace tessel
