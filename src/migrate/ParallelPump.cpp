#include "migrate/ParallelPump.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "firebird/Query.h"
#include "firebird/Transaction.h"
#include "migrate/DataPump.h"
#include "migrate/ReportOrder.h"
#include "migrate/TargetProgress.h"

namespace tessel {

namespace {

// What one lane works with. Members go in reverse order: the recorder and statement before the transaction,
// the transaction before the attachment.
struct PumpLane {
    std::unique_ptr<source::Connection> ownSource;
    source::Connection* source = nullptr;
    std::unique_ptr<firebird::Database> database;
    std::unique_ptr<firebird::Transaction> transaction;
    std::unique_ptr<firebird::Query> query;
    std::unique_ptr<TProgressRecorder> recorder;

    void close() noexcept {
        recorder.reset();
        query.reset();
        if (transaction && transaction->active()) {
            try {
                transaction->rollback();
            } catch (...) {
                // Only an open batch of a table that failed or stopped is left: it is undone with the attachment.
            }
        }
        transaction.reset();
        if (database) {
            try {
                database->disconnect();
            } catch (...) {
                // The rows were committed or are given up; the run reports what ended it.
            }
        }
        database.reset();
        ownSource.reset();
    }
};

// The table of each pump script's slot, as the lanes fill them.
struct TableSlot {
    std::optional<TTableResult> result;
    std::exception_ptr failure;
};

}  // namespace

TParallelPump::TParallelPump(TRun& run, source::Connection& source, SourceOpener openSource, TargetOpener openTarget,
                             size_t lanes)
    : m_run(run),
      m_source(source),
      m_openSource(std::move(openSource)),
      m_openTarget(std::move(openTarget)),
      m_lanes(std::max<size_t>(lanes, 1)) {}

std::vector<size_t> TParallelPump::schedule(const std::vector<size_t>& tables,
                                            std::vector<std::optional<int64_t>>& totals) {
    std::vector<size_t> order(tables.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    totals.assign(tables.size(), std::nullopt);
    if (!m_run.countRows()) {
        return order;  // no cheap counts: script order
    }
    const auto& scripts = m_run.info().Scripts();
    const auto& resumed = m_run.resumed();
    for (size_t i = 0; i < tables.size(); ++i) {
        const TRecordedTable* recorded = resumed ? resumed->table(static_cast<int64_t>(tables[i])) : nullptr;
        if (recorded != nullptr && recorded->complete) {
            continue;  // kept as it is: not read again
        }
        m_run.checkStop();
        // As a run of one table after another counts each table before it reads it: a source that cannot count
        // leaves the total unknown.
        try {
            auto count =
                m_source.execute("SELECT COUNT(*) FROM " + BracketName(PumpSourceName(scripts[tables[i]].tag)));
            totals[i] = !count->eof() && count->fieldCount() > 0 ? count->field(size_t{0}).value.toInt() : -1;
        } catch (const Exception&) {
            totals[i] = -1;
        }
    }
    // The largest first, so that the last table to finish is a small one; equal ones in script order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return totals[a].value_or(-1) > totals[b].value_or(-1); });
    return order;
}

void TParallelPump::Run() {
    m_run.feedback("Moving data...");
    const auto& scripts = m_run.info().Scripts();
    std::vector<size_t> tables;  // the pump scripts' indices, in script order
    for (size_t index = 0; index < scripts.size(); ++index) {
        if (scripts[index].tag.compare(0, kPumpTag.size(), kPumpTag) == 0) {
            tables.push_back(index);
        }
    }
    std::vector<std::optional<int64_t>> totals;
    const std::vector<size_t> order = schedule(tables, totals);

    // Every lane is opened here, one after another, before any table is read: a source or target that cannot
    // take another connection fails the run at once, and no library is set up from two threads at the same time.
    std::vector<PumpLane> lanes(std::min(m_lanes, std::max<size_t>(tables.size(), 1)));
    std::vector<TableSlot> slots(tables.size());
    TReportOrder reports(m_run, tables.size());
    std::mutex mutex;
    size_t next = 0;  // the next entry of `order` a lane takes
    auto work = [&](PumpLane& lane) {
        TDataPump pump(m_run, *lane.source, *lane.transaction, *lane.query);
        for (;;) {
            size_t slot = 0;
            {
                const std::lock_guard lock(mutex);
                if (next == order.size()) {
                    return;
                }
                slot = order[next++];
            }
            TDataPump::Lane routes;
            routes.recorder = lane.recorder.get();
            routes.done = [&slots, slot](TTableResult result) { slots[slot].result = std::move(result); };
            if (!m_run.info().InterruptOnErrors) {
                // With InterruptOnErrors an entry fails the run at once, before it is written anywhere.
                routes.report = [&reports, slot](TRunError entry) { reports.report(slot, std::move(entry)); };
            }
            pump.setLane(std::move(routes));
            try {
                m_run.checkStop();
                pump.RunTable(tables[slot], totals[slot]);
            } catch (const TRunStopped&) {
                reports.finish(slot);
                return;
            } catch (...) {
                slots[slot].failure = std::current_exception();
                m_run.abortTables();
                reports.finish(slot);
                return;
            }
            reports.finish(slot);
        }
    };

    std::exception_ptr openFailure;
    std::vector<std::thread> threads;
    try {
        for (size_t i = 0; i < lanes.size(); ++i) {
            PumpLane& lane = lanes[i];
            if (i == 0) {
                lane.source = &m_source;
            } else {
                lane.ownSource = m_openSource();
                lane.source = lane.ownSource.get();
            }
            lane.database = m_openTarget();
            lane.transaction = std::make_unique<firebird::Transaction>(*lane.database);
            lane.query = std::make_unique<firebird::Query>(*lane.database, *lane.transaction);
            if (m_run.recorder() != nullptr) {
                lane.recorder = std::make_unique<TProgressRecorder>(*lane.database, *lane.transaction);
            }
        }
        for (PumpLane& lane : lanes) {
            threads.emplace_back(work, std::ref(lane));
        }
    } catch (...) {
        openFailure = std::current_exception();
        m_run.abortTables();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (PumpLane& lane : lanes) {
        lane.close();
    }
    reports.flush();
    std::exception_ptr failure = openFailure;
    for (TableSlot& slot : slots) {
        if (slot.result) {
            m_run.outcome().tables.push_back(std::move(*slot.result));
        }
        if (!failure && slot.failure) {
            failure = slot.failure;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // A table that stopped, or tables never begun: only a stop request leaves them so.
    m_run.checkStop();
}

}  // namespace tessel
