#include "source/jet/JetFile.h"

#include <filesystem>

#include "core/Strings.h"
#include "source/SourceError.h"

namespace tessel::source::jet {

SourceError damagedFile(const std::string& path, const std::string& detail) {
    return SourceError("The file is damaged or not an Access database: " + path + ": " + detail);
}

JetFile::JetFile(const std::string& path) : m_path(path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw SourceError("The database file \"" + path + "\" does not exist or is not a file");
    }
    m_mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (m_mdb == nullptr) {
        throw damagedFile(path, "it has no Jet or ACE header, or it cannot be read");
    }
    GPtrArray* catalog = mdb_read_catalog(m_mdb, MDB_ANY);
    if (catalog == nullptr) {
        mdb_close(m_mdb);
        m_mdb = nullptr;
        throw damagedFile(path, "its catalog cannot be read");
    }
    for (guint i = 0; i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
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
