#pragma once

// The data stage: for every PUMP script, in list order, reads the source table and inserts its rows through
// the prepared statement in batches of 1000, or hands them to the SQL-file writer. The source is read on a
// second thread, a few hundred rows ahead of the inserts. Table and row failures
// go to the run's error report; each table's counts go to its outcome.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firebird/Query.h"
#include "firebird/Transaction.h"
#include "migrate/RowText.h"
#include "migrate/Run.h"
#include "migrate/TableRun.h"
#include "source/Source.h"

namespace tessel {

class TSqlFileWriter;

class TDataPump {
  public:
    // Database output: the statement and transaction of the target. Text output: the writer.
    TDataPump(TRun& run, source::Connection& source, firebird::Transaction& transaction, firebird::Query& query);
    TDataPump(TRun& run, source::Connection& source, TSqlFileWriter& writer);

    // Every pump table in script order.
    void Run();

    // Where one table's entries, result and progress records go when tables are loaded side by side: by
    // default the run's report and outcome, and the run's own recorder.
    struct Lane {
        std::function<void(TRunError entry)> report;
        std::function<void(TTableResult result)> done;
        TProgressRecorder* recorder = nullptr;
    };
    void setLane(Lane lane) { m_lane = std::move(lane); }
    // The pump script at `index` of the script list; rowsTotal: its row count when counted already (else the
    // run counts it when asked to). A stop or a failure that ends the run escapes, its result handed over first.
    void RunTable(size_t index, std::optional<int64_t> rowsTotal = std::nullopt);

  private:
    // Rows in one EXECUTE BLOCK into a server: blocks of 50 to 100 rows of 10 columns loaded about five times
    // faster than single rows over loopback; the block's limits may make it fewer.
    static constexpr size_t kBlockRows = 50;

    // One parameter of a pump statement and where its value comes from, settled once per table.
    struct Binding {
        firebird::Param* param = nullptr;
        int fieldIndex = -1;                   // -1: the row set has no such column
        std::string missingText;               // the failure every row gets for a missing column
        std::optional<std::string> nullValue;  // what a NULL is bound as, by a default-value rule
        bool boolean = false;                  // a Boolean column: bound as the character "1" or "0"
    };

    // A resumed run: keeps a table the run it resumes loaded completely (true), or empties the one it was cut in.
    bool keepOrEmpty(TTableRun& table);
    // Records the table's committed rows in the target, and commits.
    void recordTable(TTableRun& table, bool complete);
    void pumpTable(const TScript& script, TTableRun& table, bool count);
    void report(TRunError entry);
    void countRows(TTableRun& table);
    void markBlobParameters(const TTableRun& table, const source::RowSet& rows);
    std::vector<Binding> resolveBindings(const TTableRun& table, const source::RowSet& rows);
    // Reads the rows on a thread of their own (TRowReader) and inserts them on this one.
    void pumpRows(const TScript& script, std::unique_ptr<source::RowSet> rows, TTableRun& table);
    void commitBatch(TTableRun& table);
    static void bindRow(const std::vector<Binding>& bindings, const std::vector<source::Field>& fields,
                        const std::vector<source::Variant>& values);
    static void bindValue(const Binding& binding, const source::Variant& value);

    TRun& m_run;
    source::Connection& m_source;
    firebird::Transaction* m_transaction = nullptr;
    firebird::Query* m_query = nullptr;
    TSqlFileWriter* m_writer = nullptr;
    TDefaultRules m_rules;
    Lane m_lane;
    int64_t m_script = -1;  // the index of the table's PUMP script in the script list
};

}  // namespace tessel
