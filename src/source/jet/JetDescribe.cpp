/*
 * Builds the catalog view of a Jet file from libmdb's table definitions. tables lists the entries,
 * sorted. describe fills the columns first, then the indexes, turning a primary key into a key,
 * and then the foreign keys from MSysRelationships. That order is needed because readIndexes
 * clears nullability on primary key columns already in details.columns. The relationship rows are
 * read once per describer and cached in m_relationships across describe calls, since every table's
 * foreign keys come from that one system table.
 */
#include "source/jet/JetDescribe.h"

#include <algorithm>
#include <map>

#include "core/Strings.h"
#include "source/jet/JetTableReader.h"
#include "source/jet/JetTypes.h"

namespace tessel::source::jet {

namespace {

// The linked-table check comes first, so a link is never reported as a system table.
std::string tableType(const MdbCatalogEntry* entry) {
    if (entry->object_type == MDB_LINKED_TABLE) {
        return "LINK";
    }
    return mdb_is_system_table(const_cast<MdbCatalogEntry*>(entry)) ? "SYSTEM TABLE" : "TABLE";
}

// Type texts sort alphabetically: "LINK", then "SYSTEM TABLE", then "TABLE". The stable sort keeps
// names that differ only in case in file order.
std::vector<std::pair<std::string, std::string>> listTables(const JetFile& file) {
    std::vector<std::pair<std::string, std::string>> tables;
    for (const auto* entry : file.tableEntries()) {
        tables.emplace_back(entry->object_name, tableType(entry));
    }
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) {
            return a.second < b.second;
        }
        return toLowerAscii(a.first) < toLowerAscii(b.first);
    });
    return tables;
}

// A missing property gives the empty text. That never equals "yes", so an unset Required means
// nullable.
std::string property(const MdbColumn* column, const char* key) {
    const char* value = mdb_col_get_prop(column, key);
    return value != nullptr ? std::string(value) : std::string();
}

// Every property with the name is set; if none has it, nothing changes.
void setProperty(Column& column, std::string_view name, const Variant& value) {
    for (auto& p : column.properties) {
        if (p.name == name) {
            p.value = value;
        }
    }
}

// These are bits of a relationship row's grbit value, as readForeignKeys tests them.
constexpr int64_t kRelationNotEnforced = 0x2;
constexpr int64_t kRelationCascadeUpdate = 0x100;
constexpr int64_t kRelationCascadeDelete = 0x1000;
constexpr int64_t kRelationCascadeNull = 0x2000;

}  // namespace

std::vector<std::pair<std::string, std::string>> JetDescriber::tables() const {
    return listTables(m_file);
}

// The name match is exact and case-sensitive, and the last matching entry wins. An unknown name
// throws a SourceError with the default provider error number. An entry that is not MDB_TABLE,
// such as a link, returns empty details.
TableDetails JetDescriber::describe(const std::string& tableName) {
    TableDetails details;
    MdbCatalogEntry* entry = nullptr;
    for (auto* e : m_file.tableEntries()) {
        if (e->object_name == tableName) {
            entry = e;
        }
    }
    if (entry == nullptr) {
        throw SourceError("The table \"" + tableName + "\" does not exist in \"" + m_file.path() + "\"");
    }
    if (entry->object_type != MDB_TABLE) {
        return details;
    }
    TableDefPtr def = readTableDef(m_file, entry, true);
    readColumns(def.get(), details);
    readIndexes(def.get(), details);
    readForeignKeys(tableName, details);
    return details;
}

// In a file with two-byte text, a text column's col_size is in bytes and is halved to characters:
// 510 gives 255. Memo and OLE columns keep the default size. Required is compared without regard
// to case, and anything but "yes" leaves the column nullable.
void JetDescriber::readColumns(MdbTableDef* def, TableDetails& details) const {
    for (unsigned i = 0; i < def->num_cols; ++i) {
        const MdbColumn* mc = columnAt(def, i);
        const JetTypeInfo& type = jetTypeInfo(mc->col_type);
        Column c;
        c.name = mc->name;
        c.type = type.adoType;
        c.precision = type.precision;
        if (mc->col_type == MDB_NUMERIC) {
            // libmdb has a Decimal's precision and scale the wrong way round.
            c.precision = mc->col_scale;
            c.numericScale = mc->col_prec;
        }
        if (mc->col_type == MDB_TEXT) {
            c.definedSize = m_file.twoByteText() ? mc->col_size / 2 : mc->col_size;
        } else if (mc->col_type != MDB_MEMO && mc->col_type != MDB_OLE) {
            c.definedSize = mc->col_size;
        }
        bool required = equalsIgnoreCase(property(mc, "Required"), "yes");
        c.attributes = (mc->is_fixed ? adColFixed : 0) | (required ? 0 : adColNullable);
        // Every Jet column offers these properties, with false or the empty text where nothing is set.
        c.properties.push_back({"Autoincrement", Variant::fromBool(mc->is_long_auto != 0)});
        c.properties.push_back({"Default", Variant::fromText(property(mc, "DefaultValue"))});
        c.properties.push_back({"Description", Variant::fromText(property(mc, "Description"))});
        c.properties.push_back({"Nullable", Variant::fromBool(!required)});
        c.properties.push_back({"Jet OLEDB:Allow Zero Length",
                                Variant::fromBool(equalsIgnoreCase(property(mc, "AllowZeroLength"), "yes"))});
        c.properties.push_back({"Jet OLEDB:Column Validation Rule", Variant::fromText(property(mc, "ValidationRule"))});
        c.properties.push_back({"Jet OLEDB:Column Validation Text", Variant::fromText(property(mc, "ValidationText"))});
        details.columns.push_back(std::move(c));
    }
}

// Index type 1 marks the primary key, and flag bit 0x01 marks a unique index. Key column numbers
// are 1-based, and numbers outside 1 to num_cols are skipped. At most MDB_MAX_IDX_COLS keys are
// read.
void JetDescriber::readIndexes(MdbTableDef* def, TableDetails& details) const {
    if (def->indices == nullptr) {
        return;
    }
    for (guint i = 0; i < def->indices->len; ++i) {
        const auto* mi = static_cast<const MdbIndex*>(g_ptr_array_index(def->indices, i));
        // A relationship's logical index without keys of its own is no index of the table.
        if (mi->num_keys == 0) {
            continue;
        }
        Index index;
        index.name = mi->name;
        index.primaryKey = mi->index_type == 1;
        index.unique = index.primaryKey || (mi->flags & 0x01) != 0;
        for (unsigned k = 0; k < mi->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
            int number = mi->key_col_num[k];
            if (number >= 1 && static_cast<unsigned>(number) <= def->num_cols) {
                index.columns.emplace_back(columnAt(def, static_cast<unsigned>(number - 1))->name);
            }
        }
        if (index.primaryKey) {
            Key key{index.name, adKeyPrimary, {}, adRINone, adRINone, {}};
            for (const auto& name : index.columns) {
                key.columns.push_back({name, {}});
                // The target refuses a primary key on a nullable column; Jet never stores NULL there.
                for (auto& column : details.columns) {
                    if (column.name == name) {
                        column.attributes &= ~adColNullable;
                        setProperty(column, "Nullable", Variant::fromBool(false));
                    }
                }
            }
            // The primary key goes to the front of keys, ahead of the foreign keys that
            // readForeignKeys appends later.
            details.keys.insert(details.keys.begin(), std::move(key));
        }
        details.indexes.push_back(std::move(index));
    }
}

// Only rows whose szObject is this table and whose not-enforced bit is clear take part. The map
// orders keys by relationship name, and within a key the columns follow icolumn. Both rules come
// from the first row's flags. When both the cascade-delete and set-null bits are set, cascade
// wins.
void JetDescriber::readForeignKeys(const std::string& tableName, TableDetails& details) {
    std::map<std::string, std::vector<const RelationshipRow*>> byName;
    for (const auto& row : relationships()) {
        if (row.table == tableName && (row.flags & kRelationNotEnforced) == 0) {
            byName[row.name].push_back(&row);
        }
    }
    for (auto& [name, rows] : byName) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto* a, const auto* b) { return a->ordinal < b->ordinal; });
        Key key;
        key.name = name;
        key.type = adKeyForeign;
        key.relatedTable = rows.front()->relatedTable;
        int64_t flags = rows.front()->flags;
        key.updateRule = (flags & kRelationCascadeUpdate) ? adRICascade : adRINone;
        key.deleteRule = (flags & kRelationCascadeDelete) ? adRICascade
                         : (flags & kRelationCascadeNull) ? adRISetNull
                                                          : adRINone;
        for (const auto* row : rows) {
            key.columns.push_back({row->column, row->relatedColumn});
        }
        details.keys.push_back(std::move(key));
    }
}

// With no MSysRelationships table, an empty list is cached and every table gets no foreign keys.
const std::vector<JetDescriber::RelationshipRow>& JetDescriber::relationships() {
    if (m_relationships) {
        return *m_relationships;
    }
    // Kept only once read whole: a failure leaves the next table to try again and fail the same way.
    std::vector<RelationshipRow> rows;
    MdbCatalogEntry* entry = m_file.findTable("MSysRelationships");
    if (entry == nullptr) {
        return m_relationships.emplace();
    }
    std::vector<Field> fields;
    JetTableReader reader(m_file, entry, fields);
    // Columns are found without regard to case, and a missing one is reported as a damaged file.
    auto position = [&](std::string_view name) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (equalsIgnoreCase(fields[i].name, name)) {
                return static_cast<int>(i);
            }
        }
        throw damagedFile(m_file.path(), "its relationships lack the column \"" + std::string(name) + "\"");
    };
    const int name = position("szRelationship");
    const int flags = position("grbit");
    const int ordinal = position("icolumn");
    const int table = position("szObject");
    const int column = position("szColumn");
    const int relatedTable = position("szReferencedObject");
    const int relatedColumn = position("szReferencedColumn");
    // toText and toInt turn a NULL into "" and 0, so a row with empty cells still yields a
    // relationship row.
    auto text = [&](int i) { return fields[static_cast<size_t>(i)].value.toText(); };
    while (reader.next(fields)) {
        rows.push_back({text(name), fields[static_cast<size_t>(flags)].value.toInt(),
                        fields[static_cast<size_t>(ordinal)].value.toInt(), text(table), text(column),
                        text(relatedTable), text(relatedColumn)});
    }
    return m_relationships.emplace(std::move(rows));
}

}  // namespace tessel::source::jet
