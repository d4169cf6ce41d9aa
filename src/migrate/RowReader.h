#pragma once

// Reads a row set on a thread of its own, ahead of the one that inserts: the values of each row are copied
// into batches that wait in a bounded queue, so that the source's driver and the target's engine work at the
// same time while memory stays flat. The reading thread owns the row set from start to end (a row set is used
// from one thread at a time) and closes it when done.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "source/Source.h"

namespace tessel {

// One source row as it was read: a copy of every field's value, why it could not be read whole (empty for a
// sound row), and how far the row set had read.
struct TReadRow {
    std::vector<source::Variant> values;
    std::string error;
    double fractionRead = -1;
};

// Rows in source order. The rows and their values are reused from batch to batch: their storage grows to the
// largest values seen and is then filled in place.
struct TRowBatch {
    std::vector<TReadRow> rows;
    size_t count = 0;            // rows in use: the first `count`
    bool last = false;           // no batch follows: the row set ended, or failed after these rows
    std::exception_ptr failure;  // why the row set failed after these rows, if it did
};

class TRowReader {
  public:
    // A batch closes at kBatchRows rows or once its values hold kBatchBytes; at most kBatches exist at all,
    // the one being filled and the one being inserted included.
    static constexpr size_t kBatchRows = 256;
    static constexpr size_t kBatchBytes = size_t{1} << 20;
    static constexpr size_t kBatches = 4;

    // Starts reading at the row set's current row.
    explicit TRowReader(std::unique_ptr<source::RowSet> rows);
    // Stops the reading thread at its next row and waits for it: the row set is closed on that thread.
    ~TRowReader();
    TRowReader(const TRowReader&) = delete;
    TRowReader& operator=(const TRowReader&) = delete;

    // The next batch, waiting for it; the batch handed out before goes back to the reader. After a batch that
    // is `last` there is nothing more to ask.
    const TRowBatch& next();

  private:
    void read(source::RowSet& rows);
    // Fills the batch from the row set; false once the row set has ended or failed (the batch says which).
    bool fill(source::RowSet& rows, TRowBatch& batch);
    std::unique_ptr<TRowBatch> takeFree();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<TRowBatch>> m_free;
    std::deque<std::unique_ptr<TRowBatch>> m_filled;  // the oldest first
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<TRowBatch> m_current;  // the batch last handed out, the consumer's alone
    std::thread m_thread;
};

}  // namespace tessel
