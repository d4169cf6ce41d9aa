/*
 * Reports the errors of tables pumped in parallel to the run in table order. The table at m_head
 * reports straight through, while every other table keeps its entries in its slot: in memory up to
 * kMemoryBytes, then in a temporary file. finish() marks a table done, and advance() moves the
 * head past finished tables, releasing each new head's kept entries. flush() releases every
 * remaining slot in order. Each public call holds m_mutex.
 */
#include "migrate/ReportOrder.h"

#include <array>

#include "core/Exception.h"
#include "migrate/Run.h"

namespace tessel {

namespace {

constexpr size_t kFields = 5;

// The five string fields of an entry, in the order keep() writes them and release() reads them
// back; both depend on this order.
std::array<std::string*, kFields> fieldsOf(TRunError& e) {
    return {&e.kind, &e.table, &e.row, &e.message, &e.text};
}

void writeAll(std::FILE* file, const void* data, size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        throw Exception("Cannot write the temporary file of the error report (is the disk full?)");
    }
}

void readAll(std::FILE* file, void* data, size_t size) {
    if (size > 0 && std::fread(data, 1, size, file) != size) {
        throw Exception("Cannot read the temporary file of the error report");
    }
}

}  // namespace

TReportOrder::TReportOrder(TRun& run, size_t tables) : m_run(run), m_slots(tables) {}

TReportOrder::~TReportOrder() = default;

void TReportOrder::report(size_t table, TRunError entry) {
    const std::lock_guard lock(m_mutex);
    if (table == m_head) {
        m_run.report(std::move(entry));
    } else {
        keep(m_slots.at(table), std::move(entry));
    }
}

void TReportOrder::finish(size_t table) {
    const std::lock_guard lock(m_mutex);
    m_slots.at(table).finished = true;
    advance();
}

void TReportOrder::flush() {
    const std::lock_guard lock(m_mutex);
    for (; m_head < m_slots.size(); ++m_head) {
        release(m_slots[m_head]);
    }
}

void TReportOrder::advance() {
    while (m_head < m_slots.size() && m_slots[m_head].finished) {
        ++m_head;
        if (m_head < m_slots.size()) {
            release(m_slots[m_head]);  // it goes on writing at once from here
        }
    }
}

void TReportOrder::keep(Slot& slot, TRunError entry) {
    size_t size = 0;
    for (std::string* field : fieldsOf(entry)) {
        size += field->size();
    }
    // Once a slot has a spill file, every later entry goes to the file too, so all memory entries
    // precede all spilled ones and release() keeps their order.
    if (!slot.spill && slot.bytes + size <= kMemoryBytes) {
        slot.bytes += size;
        slot.entries.push_back(std::move(entry));
        return;
    }
    if (!slot.spill) {
        slot.spill.reset(std::tmpfile());
        if (!slot.spill) {
            throw Exception("Cannot create a temporary file for the error report");
        }
    }
    for (std::string* field : fieldsOf(entry)) {
        const uint64_t length = field->size();
        // Each field is stored as its 64-bit length, then its bytes; a table "T1" becomes eight
        // bytes holding 2, then "T1".
        writeAll(slot.spill.get(), &length, sizeof length);
        writeAll(slot.spill.get(), field->data(), field->size());
    }
}

void TReportOrder::release(Slot& slot) {
    for (TRunError& entry : slot.entries) {
        m_run.report(std::move(entry));
    }
    slot.entries = {};
    slot.bytes = 0;
    if (!slot.spill) {
        return;
    }
    std::FILE* file = slot.spill.get();
    // The write position marks the end of the spilled records; reading back stops there.
    const long end = std::ftell(file);
    if (std::fflush(file) != 0 || end < 0) {
        throw Exception("Cannot read the temporary file of the error report");
    }
    std::rewind(file);
    TRunError entry;
    while (std::ftell(file) < end) {
        for (std::string* field : fieldsOf(entry)) {
            uint64_t length = 0;
            readAll(file, &length, sizeof length);
            field->resize(length);
            readAll(file, field->data(), length);
        }
        m_run.report(std::move(entry));
        // The moved-from entry is reset so the next record reads into fresh fields.
        entry = TRunError{};
    }
    slot.spill.reset();
}

}  // namespace tessel
