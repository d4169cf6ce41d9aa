#include "source/jet/JetTableReader.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Strings.h"
#include "source/SingleValue.h"
#include "source/jet/JetTypes.h"
#include "source/jet/JetValues.h"

namespace tessel::source::jet {

namespace {

constexpr int kOffsetMask = 0x1fff;
// A memo or OLE value in its row: a 12-byte header whose first four bytes hold the length in their low 30 bits.
constexpr int kLongValueHeaderSize = 12;
constexpr uint32_t kLongValueLengthMask = 0x3fffffff;

template <typename T>
T readRaw(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);  // Jet files and this machine are little-endian
    return value;
}

}  // namespace

JetTableReader::JetTableReader(const JetFile& file, MdbCatalogEntry* entry, std::vector<Field>& fields,
                               const std::string* onlyColumn)
    : m_file(file), m_table(readTableDef(file, entry, false)) {
    MdbTableDef* table = m_table.get();
    m_slots.reserve(table->num_cols);  // bound buffers must not move once libmdb holds them
    fields.clear();
    for (unsigned i = 0; i < table->num_cols; ++i) {
        MdbColumn* column = columnAt(table, i);
        if (onlyColumn != nullptr && !equalsIgnoreCase(column->name, *onlyColumn)) {
            continue;
        }
        const JetTypeInfo& type = jetTypeInfo(column->col_type);
        m_slots.push_back({column, i, type.rawSize, {}, 0});
        fields.push_back({column->name, type.adoType, {}});
    }
    if (onlyColumn != nullptr && m_slots.empty()) {
        throw SourceError("The column \"" + *onlyColumn + "\" does not exist in table \"" +
                              std::string(entry->object_name) + "\" of \"" + file.path() + "\"",
                          kErrItemNotFound);
    }
    for (auto& slot : m_slots) {
        int type = slot.column->col_type;
        if (type == MDB_TEXT || type == MDB_OLE) {
            slot.bound.resize(file.handle()->bind_size + 1);
            mdb_bind_column(table, static_cast<int>(slot.columnIndex + 1), slot.bound.data(), &slot.boundLength);
        }
    }
    m_raw.resize(table->num_cols);
    m_rawIndex.resize(table->num_cols);
    mdb_rewind_table(table);
}

bool JetTableReader::next(std::vector<Field>& fields) {
    MdbTableDef* table = m_table.get();
    MdbHandle* mdb = m_file.handle();
    if (!mdb_fetch_row(table)) {
        return false;
    }
    // libmdb leaves the row's page in its buffer: take the raw fields of the row it just read.
    int start = 0;
    size_t length = 0;
    if (mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &length) != 0 ||
        mdb_crack_row(table, start & kOffsetMask, length, m_raw.data()) < 0) {
        throw damagedFile(m_file.path(), "a row of table \"" + std::string(table->name) + "\" cannot be read");
    }
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto column = static_cast<unsigned>(m_raw[i].colnum);
        if (column < m_rawIndex.size()) {
            m_rawIndex[column] = static_cast<int>(i);
        }
    }
    // Memo and OLE values live on other pages: read them after every value of the row's own page.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            int type = m_slots[i].column->col_type;
            bool longValue = type == MDB_MEMO || type == MDB_OLE;
            if (longValue == (pass == 1)) {
                decode(m_slots[i], m_raw[static_cast<size_t>(m_rawIndex[m_slots[i].columnIndex])], fields[i].value);
            }
        }
    }
    return true;
}

void JetTableReader::damaged(const Slot& slot, const std::string& why) const {
    throw damagedFile(m_file.path(), "the value of column \"" + std::string(slot.column->name) + "\" in table \"" +
                                         std::string(m_table->name) + "\" " + why);
}

void JetTableReader::decode(Slot& slot, const MdbField& raw, Variant& value) {
    MdbHandle* mdb = m_file.handle();
    const int type = slot.column->col_type;
    if (type == MDB_BOOL) {
        // A Yes/No value lives in the row's null mask: a set "null" bit means No, never NULL.
        value.setBool(!raw.is_null);
        return;
    }
    if (raw.is_null) {
        value.setNull();
        return;
    }
    if (raw.start < 0 || raw.siz < 0 || raw.start + raw.siz > MDB_PGSIZE || raw.siz < slot.rawSize) {
        damaged(slot);
    }
    const unsigned char* p = mdb->pg_buf + raw.start;
    switch (type) {
        case MDB_BYTE:
            value.setInt(p[0]);
            return;
        case MDB_INT:
            value.setInt(readRaw<int16_t>(p));
            return;
        case MDB_LONGINT:
            value.setInt(readRaw<int32_t>(p));
            return;
        case MDB_MONEY:
            appendCurrency(value.textBuffer(Variant::Kind::Decimal), readRaw<int64_t>(p));
            return;
        case MDB_FLOAT:
            value.setDouble(widenSingle(readRaw<float>(p)));
            return;
        case MDB_DOUBLE:
            value.setDouble(readRaw<double>(p));
            return;
        case MDB_DATETIME:
            value.setOleDate(readRaw<double>(p));
            return;
        case MDB_REPID:
            appendGuid(value.textBuffer(Variant::Kind::Text), std::string_view(reinterpret_cast<const char*>(p), 16));
            return;
        case MDB_NUMERIC:
            // libmdb keeps a Decimal's scale in col_prec (and its precision in col_scale).
            appendNumeric(value.textBuffer(Variant::Kind::Decimal),
                          std::string_view(reinterpret_cast<const char*>(p), 17), slot.column->col_prec);
            return;
        case MDB_BINARY:
            value.setBytes(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(raw.siz)));
            return;
        case MDB_TEXT: {
            size_t n = static_cast<size_t>(std::max(slot.boundLength, 0));
            value.setText(std::string_view(slot.bound.data(), std::min(n, slot.bound.size())));
            return;
        }
        case MDB_MEMO: {
            // The bound form would be cut at the bind size: read the whole memo.
            char* text = mdb_col_to_string(mdb, mdb->pg_buf, raw.start, MDB_MEMO, raw.siz);
            if (text == nullptr) {
                damaged(slot);
            }
            value.setText(text);
            g_free(text);
            return;
        }
        case MDB_OLE: {
            // The value's header keeps its length: libmdb ends a chain of pages at one it cannot read and
            // returns what it has, which must not pass for the whole value.
            if (raw.siz < kLongValueHeaderSize) {
                damaged(slot);
            }
            const size_t stored = readRaw<uint32_t>(p) & kLongValueLengthMask;
            size_t size = 0;
            std::unique_ptr<void, decltype(&std::free)> data(mdb_ole_read_full(mdb, slot.column, &size), &std::free);
            if (data == nullptr) {
                size = 0;
            }
            if (size != stored) {
                damaged(slot, "holds " + std::to_string(size) + " of its " + std::to_string(stored) + " bytes");
            }
            value.setBytes(std::string_view(static_cast<const char*>(data.get()), size));
            return;
        }
        default:
            // Types the provider does not describe (attachments, multi-valued fields): their raw bytes.
            value.setBytes(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(raw.siz)));
            return;
    }
}

}  // namespace tessel::source::jet
