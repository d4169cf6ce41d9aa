#pragma once

// The data stage with several tables loaded at once: each lane holds a source connection, a target attachment
// with its transaction and statement, and its own progress recorder, and takes the next table when it is done
// with one (the largest first where the run counted them). What the run reports stays as a run of one table
// after another reports it: the error report table by table in script order, the outcome's tables in script
// order, each table's progress record committed with its rows. A failure that ends the run stops the other
// tables at their next row; the failure of the first table in script order is the one that escapes.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "firebird/Database.h"
#include "migrate/Run.h"
#include "source/Source.h"

namespace tessel {

class TParallelPump {
  public:
    using SourceOpener = std::function<std::unique_ptr<source::Connection>()>;
    using TargetOpener = std::function<std::unique_ptr<firebird::Database>()>;

    // source: the run's own connection, lane 0's; the other lanes open theirs. lanes: at most this many tables at
    // once.
    TParallelPump(TRun& run, source::Connection& source, SourceOpener openSource, TargetOpener openTarget,
                  size_t lanes);

    void Run();

  private:
    // The pump scripts' indices in the order the lanes take them, with the row counts where counted.
    std::vector<size_t> schedule(const std::vector<size_t>& tables, std::vector<std::optional<int64_t>>& totals);

    TRun& m_run;
    source::Connection& m_source;
    SourceOpener m_openSource;
    TargetOpener m_openTarget;
    size_t m_lanes;
};

}  // namespace tessel
