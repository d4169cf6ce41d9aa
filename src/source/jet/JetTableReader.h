#pragma once

#include <string>
#include <vector>

#include "source/Source.h"
#include "source/jet/JetFile.h"

namespace tessel::source::jet {

// Streams the rows of one table from a Jet file, page by page, into a row's fields. Values are decoded from
// the row's raw bytes (libmdb's own text forms lose digits and dates); texts come from libmdb's bound
// buffers, memo and OLE values are read whole.
class JetTableReader {
  public:
    // Reads the table's definition; `fields` receives one field per column, in the table's column order.
    // With `onlyColumn` set, only that column (matched without regard to case) is read.
    JetTableReader(const JetFile& file, MdbCatalogEntry* entry, std::vector<Field>& fields,
                   const std::string* onlyColumn = nullptr);

    // Moves to the next row and fills the fields' values; false at the end of the table.
    bool next(std::vector<Field>& fields);
    // The row count the table's definition keeps (Jet updates it with every row): for progress, not a count.
    int64_t storedRowCount() const { return m_table->num_rows; }

  private:
    struct Slot {
        MdbColumn* column;
        unsigned columnIndex;
        int rawSize;
        std::vector<char> bound;  // text and OLE columns
        int boundLength = 0;
    };
    void decode(Slot& slot, const MdbField& raw, Variant& value);
    [[noreturn]] void damaged(const Slot& slot, const std::string& why = "cannot be read") const;

    const JetFile& m_file;
    TableDefPtr m_table;
    std::vector<Slot> m_slots;
    std::vector<MdbField> m_raw;
    std::vector<int> m_rawIndex;  // column index → position in m_raw
};

}  // namespace tessel::source::jet
