#include "migrate/RowReader.h"

namespace tessel {

TRowReader::TRowReader(std::unique_ptr<source::RowSet> rows) {
    m_free.reserve(kBatches);
    for (size_t i = 0; i < kBatches; ++i) {
        m_free.push_back(std::make_unique<TRowBatch>());
    }
    m_thread = std::thread([this, owned = std::move(rows)]() mutable {
        read(*owned);
        try {
            owned->close();
            owned.reset();
        } catch (...) {
            // Closing a row set read to its end or given up: nothing of the load depends on it.
        }
    });
}

TRowReader::~TRowReader() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

const TRowBatch& TRowReader::next() {
    std::unique_lock lock(m_mutex);
    if (m_current) {
        m_free.push_back(std::move(m_current));
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_filled.empty(); });
    m_current = std::move(m_filled.front());
    m_filled.pop_front();
    return *m_current;
}

std::unique_ptr<TRowBatch> TRowReader::takeFree() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_cancelled || !m_free.empty(); });
    if (m_cancelled) {
        return nullptr;
    }
    std::unique_ptr<TRowBatch> batch = std::move(m_free.back());
    m_free.pop_back();
    return batch;
}

void TRowReader::read(source::RowSet& rows) {
    for (bool more = true; more;) {
        std::unique_ptr<TRowBatch> batch = takeFree();
        if (!batch) {
            return;
        }
        more = fill(rows, *batch);
        {
            std::lock_guard lock(m_mutex);
            m_filled.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }
}

bool TRowReader::fill(source::RowSet& rows, TRowBatch& batch) {
    using Kind = source::Variant::Kind;
    batch.count = 0;
    batch.last = false;
    batch.failure = nullptr;
    size_t bytes = 0;
    try {
        while (batch.count < kBatchRows && bytes < kBatchBytes && !m_cancelled.load(std::memory_order_relaxed)) {
            if (rows.eof()) {
                batch.last = true;
                return false;
            }
            if (batch.count == batch.rows.size()) {
                batch.rows.emplace_back();
            }
            TReadRow& row = batch.rows[batch.count];
            const size_t fields = rows.fieldCount();
            row.values.resize(fields);
            for (size_t i = 0; i < fields; ++i) {
                const source::Variant& value = rows.field(i).value;
                row.values[i] = value;  // reuses the storage of the value this row had in an earlier batch
                const Kind kind = value.kind();
                bytes += sizeof(source::Variant);
                if (kind == Kind::Text || kind == Kind::Decimal || kind == Kind::Bytes) {
                    bytes += value.stringValue().size();
                }
            }
            row.error = rows.rowError();
            row.fractionRead = rows.fractionRead();
            ++batch.count;
            rows.moveNext();
        }
    } catch (...) {
        // Handed over after the rows read before it, where the inserting thread meets it in source order.
        batch.failure = std::current_exception();
        batch.last = true;
        return false;
    }
    return true;
}

}  // namespace tessel
