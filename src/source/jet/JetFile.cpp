#include "source/jet/JetFile.h"

#include <cstring>
#include <filesystem>

#include "core/Strings.h"
#include "source/SourceError.h"

namespace tessel::source::jet {

namespace {

// Where every Jet and ACE file keeps the definition of its catalog table.
constexpr unsigned long kCatalogPage = 2;

}  // namespace

SourceError damagedFile(const std::string& path, const std::string& detail) {
    return SourceError("The file is damaged or not an Access database: " + path + ": " + detail);
}

JetFile::JetFile(const std::string& path) : m_path(path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw SourceError("The database file \"" + path + "\" does not exist or is not a file");
    }
    const uintmax_t size = std::filesystem::file_size(path, ec);
    m_mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (m_mdb == nullptr) {
        throw damagedFile(path, "it has no Jet or ACE header, or it cannot be read");
    }
    try {
        readCatalog(ec ? 0 : size);
    } catch (...) {
        mdb_close(m_mdb);
        m_mdb = nullptr;
        throw;
    }
}

void JetFile::readCatalog(uintmax_t fileSize) {
    // A file of whole pages: anything else was cut short or added to, and libmdb reads past the end quietly.
    const uintmax_t pageSize = m_mdb->fmt->pg_size;
    if (fileSize % pageSize != 0) {
        throw damagedFile(m_path, "its size, " + std::to_string(fileSize) + " bytes, is no whole number of its " +
                                      std::to_string(pageSize) + "-byte pages");
    }
    const uintmax_t pages = fileSize / pageSize;
    GPtrArray* catalog = mdb_read_catalog(m_mdb, MDB_ANY);
    if (catalog == nullptr) {
        throw damagedFile(m_path, "its catalog cannot be read");
    }
    // libmdb ends the catalog at the first page it cannot read, as if there were no more objects: the row
    // count in the catalog table's own definition tells a short read.
    MdbCatalogEntry self{};
    self.mdb = m_mdb;
    self.object_type = MDB_TABLE;
    self.table_pg = kCatalogPage;
    std::strcpy(self.object_name, "MSysObjects");
    const TableDefPtr definition(mdb_read_table(&self));
    if (!definition) {
        throw damagedFile(m_path, "the definition of its catalog cannot be read");
    }
    if (definition->num_rows != catalog->len) {
        throw damagedFile(m_path, "its catalog holds " + std::to_string(definition->num_rows) + " objects, but " +
                                      std::to_string(catalog->len) + " could be read");
    }
    for (guint i = 0; i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry->object_type == MDB_TABLE && (entry->table_pg == 0 || entry->table_pg >= pages)) {
            throw damagedFile(m_path, "its catalog places table \"" + std::string(entry->object_name) + "\" on page " +
                                          std::to_string(entry->table_pg) + " of " + std::to_string(pages));
        }
        if (entry->object_type == MDB_TABLE || entry->object_type == MDB_LINKED_TABLE) {
            m_tables.push_back(entry);
        }
    }
}

JetFile::~JetFile() {
    if (m_mdb != nullptr) {
        mdb_close(m_mdb);
    }
}

bool JetFile::twoByteText() const {
    return m_mdb->f->jet_version != MDB_VER_JET3;
}

MdbCatalogEntry* JetFile::findTable(std::string_view name) const {
    for (auto* entry : m_tables) {
        if (entry->object_type == MDB_TABLE && equalsIgnoreCase(entry->object_name, name)) {
            return entry;
        }
    }
    return nullptr;
}

TableDefPtr readTableDef(const JetFile& file, MdbCatalogEntry* entry, bool withIndexes) {
    TableDefPtr table(mdb_read_table(entry));
    if (!table || mdb_read_columns(table.get()) == nullptr) {
        throw damagedFile(file.path(),
                          "the definition of table \"" + std::string(entry->object_name) + "\" cannot be read");
    }
    if (withIndexes) {
        mdb_read_indices(table.get());  // fills table->indices; its return value says nothing
    }
    return table;
}

}  // namespace tessel::source::jet
