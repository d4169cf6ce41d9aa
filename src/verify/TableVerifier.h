#pragma once

// Compares one table by its plan. First pass: both sides read once, each row hashed, the hashes summed; equal
// counts and sums end the work. Otherwise a second pass writes (key hash, row hash) of every row to temporary
// files partitioned by key hash, compares the partitions one at a time in bounded memory, and a third pass
// reads the first N differing keys' rows back from both sides for the report.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

#include "core/Exception.h"
#include "firebird/Database.h"
#include "firebird/Transaction.h"
#include "source/Source.h"
#include "verify/TablePlan.h"
#include "verify/VerifyOutcome.h"

namespace tessel {

// A stop request ends a verification between two rows.
class EVerifyStopped : public Exception {
  public:
    EVerifyStopped() : Exception("The verification was stopped", "EVerifyStopped") {}
};

class TTableVerifier {
  public:
    TTableVerifier(const TTablePlan& plan, source::Connection& source, firebird::Database& database,
                   firebird::Transaction& transaction, size_t maxDifferences, std::stop_token stop);

    // Fills the counts, the digest comparison and the differences of result. firstRows: the source's rows
    // already opened for the plan, read by the first pass.
    void run(std::unique_ptr<source::RowSet> firstRows, TTableVerification& result);

    // Told the rows read of each side so far, every few thousand rows of either, from either side's thread.
    void setProgress(std::function<void(int64_t sourceRows, int64_t targetRows)> progress) {
        m_progress = std::move(progress);
    }

  private:
    struct Wanted;
    template <typename OnRow>
    void readSource(std::unique_ptr<source::RowSet> rows, OnRow&& onRow);
    template <typename OnRow>
    void readTarget(OnRow&& onRow);
    template <typename ReadSource, typename ReadTarget>
    void readBothSides(ReadSource&& readSourceSide, ReadTarget&& readTargetSide);
    // Every few thousand rows of a side (canStop), and once at its end: counts the rows and tells the progress; a
    // stop request (or the other side's failure) ends the reading at the former.
    void checkpoint(std::atomic<int64_t>& read, uint32_t rows, bool canStop);
    std::unique_ptr<source::RowSet> openSource();
    std::vector<Wanted> findDifferingKeys(int64_t totalRows, TTableVerification& result);
    void collectRows(std::vector<Wanted>& wanted, TTableVerification& result);
    std::string displayValue(size_t column, const std::optional<std::string>& value) const;

    const TTablePlan& m_plan;
    source::Connection& m_source;
    firebird::Database& m_database;
    firebird::Transaction& m_transaction;
    size_t m_maxDifferences;
    std::stop_token m_stop;
    TRowBytes m_sourceRow;  // the source side's current row, its thread's alone
    TRowBytes m_targetRow;
    std::atomic<int64_t> m_sourceRead{0};
    std::atomic<int64_t> m_targetRead{0};
    std::atomic<bool> m_otherSideFailed{false};
    std::function<void(int64_t, int64_t)> m_progress;
    bool m_reporting = false;  // set before a pass's threads start, cleared after they end
};

}  // namespace tessel
