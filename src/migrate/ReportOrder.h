#pragma once

// The error report of tables loaded side by side, in the order a run of one table after another writes it: the
// entries of the first unfinished table (in script order) go to the report as they come; those of any table after
// it wait until every table before it has finished. Waiting entries are kept in memory up to a bound, then in a
// temporary file, so that a table whose every row fails costs no memory in proportion to its rows.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "migrate/RunOutcome.h"

namespace tessel {

class TRun;

class TReportOrder {
  public:
    // tables: the number of tables, numbered 0.. in the order their entries go to the report.
    TReportOrder(TRun& run, size_t tables);
    ~TReportOrder();
    TReportOrder(const TReportOrder&) = delete;
    TReportOrder& operator=(const TReportOrder&) = delete;

    // An entry of table `table`, from any thread.
    void report(size_t table, TRunError entry);
    // Table `table` has no more entries.
    void finish(size_t table);
    // Writes every entry still waiting, table by table: at the end of the data stage, however it ended.
    void flush();

  private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct Slot {
        std::vector<TRunError> entries;
        size_t bytes = 0;
        std::unique_ptr<std::FILE, FileCloser> spill;  // entries beyond the bound, after those in memory
        bool finished = false;
    };
    static constexpr size_t kMemoryBytes = size_t{4} << 20;

    void keep(Slot& slot, TRunError entry);
    void release(Slot& slot);
    void advance();

    TRun& m_run;
    std::mutex m_mutex;
    std::vector<Slot> m_slots;
    size_t m_head = 0;  // the first unfinished table: its entries are written at once
};

}  // namespace tessel
