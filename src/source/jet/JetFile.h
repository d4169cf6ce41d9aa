#pragma once

// RAII over libmdb: an open Jet/ACE file with its catalog, and a table definition with its columns.

// libmdb's header needs glib's declarations first.
#include <glib.h>
// clang-format off
#include <mdbtools.h>
// clang-format on

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/SourceError.h"

namespace tessel::source::jet {

// The one failure of a file that libmdb cannot read: "The file is damaged or not an Access database: <path>:
// <what went wrong>".
SourceError damagedFile(const std::string& path, const std::string& detail);

class JetFile {
  public:
    // Opens the file read-only and reads its catalog; fails with a SourceError naming the file when it is
    // missing, or with damagedFile() when it is not a Jet or ACE database, is not a whole number of pages, or
    // its catalog cannot be read whole or names a table beyond the file's end. Runs libmdb: only the reader
    // process opens files this way.
    explicit JetFile(const std::string& path);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    MdbHandle* handle() const { return m_mdb; }
    const std::string& path() const { return m_path; }
    // Text sizes are counted in bytes of UCS-2 from Jet 4 on, in characters in Jet 3.
    bool twoByteText() const;
    // Catalog entries of tables (user, system and linked), in the file's order.
    const std::vector<MdbCatalogEntry*>& tableEntries() const { return m_tables; }
    // The table entry of this name, compared without regard to case as Jet does; nullptr when none.
    MdbCatalogEntry* findTable(std::string_view name) const;

  private:
    void readCatalog(uintmax_t fileSize);

    std::string m_path;
    MdbHandle* m_mdb = nullptr;
    std::vector<MdbCatalogEntry*> m_tables;
};

struct TableDefDeleter {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefDeleter>;

// Reads a table's definition with its columns (and indexes when asked); fails naming the table.
TableDefPtr readTableDef(const JetFile& file, MdbCatalogEntry* entry, bool withIndexes);

inline MdbColumn* columnAt(MdbTableDef* table, unsigned i) {
    return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
}

}  // namespace tessel::source::jet
