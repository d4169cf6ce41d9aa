#include "source/jet/JetBackend.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/Strings.h"
#include "source/jet/JetFile.h"
#include "source/jet/JetStatement.h"
#include "source/jet/JetTableReader.h"
#include "source/jet/JetTypes.h"

namespace tessel::source::jet {

namespace {

std::string tableType(const MdbCatalogEntry* entry) {
    if (entry->object_type == MDB_LINKED_TABLE) {
        return "LINK";
    }
    return mdb_is_system_table(const_cast<MdbCatalogEntry*>(entry)) ? "SYSTEM TABLE" : "TABLE";
}

// Tables as the provider lists them: by type, then by name without regard to case.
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

MdbCatalogEntry* requireTable(const JetFile& file, const std::string& name) {
    MdbCatalogEntry* entry = file.findTable(name);
    if (entry == nullptr) {
        throw SourceError("The table \"" + name + "\" does not exist in \"" + file.path() + "\"");
    }
    return entry;
}

// Rows of a table streamed through a private handle of the file: libmdb keeps one page buffer per handle,
// so a row set that shares a handle with other readers would see their pages.
class JetRowSet : public RowSet {
  public:
    JetRowSet(const std::string& path, const std::string& table)
        : m_file(std::make_unique<JetFile>(path)),
          m_reader(std::make_unique<JetTableReader>(*m_file, requireTable(*m_file, table), m_fields)) {
        m_eof = !m_reader->next(m_fields);
        releaseAtEnd();
    }
    // The fields only, for a statement whose condition is never true.
    JetRowSet(const JetFile& file, const std::string& table) {
        JetTableReader reader(file, requireTable(file, table), m_fields);
        m_eof = true;
    }

    bool eof() const override { return m_eof; }
    void moveNext() override {
        if (!m_eof) {
            m_eof = !m_reader->next(m_fields);
            releaseAtEnd();
        }
    }
    void close() override {
        m_eof = true;
        releaseAtEnd();
    }

  private:
    void releaseAtEnd() {
        if (m_eof) {
            m_reader.reset();
            m_file.reset();
        }
    }

    std::unique_ptr<JetFile> m_file;
    std::unique_ptr<JetTableReader> m_reader;
    bool m_eof = true;
};

// One row with one value: the answer to MAX(column).
class SingleValueRowSet : public RowSet {
  public:
    explicit SingleValueRowSet(Field field) { m_fields.push_back(std::move(field)); }
    bool eof() const override { return m_eof; }
    void moveNext() override { m_eof = true; }

  private:
    bool m_eof = false;
};

// Orders two exact decimal texts ("-12.5", "3").
int compareDecimalText(std::string_view a, std::string_view b) {
    bool negativeA = !a.empty() && a[0] == '-';
    bool negativeB = !b.empty() && b[0] == '-';
    if (negativeA != negativeB) {
        return negativeA ? -1 : 1;
    }
    auto split = [](std::string_view s) {
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
            s.remove_prefix(1);
        }
        size_t point = s.find('.');
        std::string_view whole = s.substr(0, point);
        std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
        while (whole.size() > 1 && whole[0] == '0') {
            whole.remove_prefix(1);
        }
        return std::pair(whole, fraction);
    };
    auto [wholeA, fractionA] = split(a);
    auto [wholeB, fractionB] = split(b);
    int result = 0;
    if (wholeA.size() != wholeB.size()) {
        result = wholeA.size() < wholeB.size() ? -1 : 1;
    } else if (int c = wholeA.compare(wholeB); c != 0) {
        result = c < 0 ? -1 : 1;
    } else {
        size_t n = std::max(fractionA.size(), fractionB.size());
        for (size_t i = 0; i < n && result == 0; ++i) {
            char da = i < fractionA.size() ? fractionA[i] : '0';
            char db = i < fractionB.size() ? fractionB[i] : '0';
            result = da < db ? -1 : (da > db ? 1 : 0);
        }
    }
    return negativeA ? -result : result;
}

bool greater(const Variant& a, const Variant& b) {
    using Kind = Variant::Kind;
    switch (a.kind()) {
        case Kind::Integer:
        case Kind::Boolean:
            return a.intValue() > b.intValue();
        case Kind::Decimal:
            return compareDecimalText(a.stringValue(), b.stringValue()) > 0;
        case Kind::Double:
            return a.doubleValue() > b.doubleValue();
        case Kind::DateTime:
            return oleDateFromDateTime(a.dateTimeValue()) > oleDateFromDateTime(b.dateTimeValue());
        case Kind::Text:
            return toLowerAscii(a.stringValue()) > toLowerAscii(b.stringValue());
        case Kind::Bytes:
            return a.stringValue() > b.stringValue();
        case Kind::Null:
            break;
    }
    return false;
}

std::unique_ptr<RowSet> maximum(const std::string& path, const JetStatement& statement) {
    JetFile file(path);
    std::vector<Field> fields;
    JetTableReader reader(file, requireTable(file, statement.table), fields, &statement.column);
    Field result{"Expr1000", fields[0].type, {}};
    while (reader.next(fields)) {
        const Variant& v = fields[0].value;
        if (!v.isNull() && (result.value.isNull() || greater(v, result.value))) {
            result.value = v;
        }
    }
    return std::make_unique<SingleValueRowSet>(std::move(result));
}

class JetConnection : public Connection {
  public:
    explicit JetConnection(std::shared_ptr<JetFile> file) : m_file(std::move(file)) {}

    std::unique_ptr<RowSet> execute(const std::string& statement) override {
        JetStatement parsed = parseJetStatement(statement);
        if (parsed.kind == JetStatement::Kind::Maximum) {
            return maximum(m_file->path(), parsed);
        }
        if (parsed.noRows) {
            return std::make_unique<JetRowSet>(*m_file, parsed.table);
        }
        return std::make_unique<JetRowSet>(m_file->path(), parsed.table);
    }
    std::unique_ptr<RowSet> tables() override { return makeTablesRowSet(listTables(*m_file)); }

  private:
    std::shared_ptr<JetFile> m_file;
};

// One column pair of a relationship, as MSysRelationships holds it.
struct RelationshipRow {
    std::string name;
    int64_t flags = 0;
    int64_t ordinal = 0;
    std::string table;
    std::string column;
    std::string relatedTable;
    std::string relatedColumn;
};

constexpr int64_t kRelationNotEnforced = 0x2;
constexpr int64_t kRelationCascadeUpdate = 0x100;
constexpr int64_t kRelationCascadeDelete = 0x1000;
constexpr int64_t kRelationCascadeNull = 0x2000;

class JetCatalog : public Catalog {
  public:
    explicit JetCatalog(std::shared_ptr<JetFile> file) : m_file(file), m_connection(std::move(file)) {
        for (auto& [name, type] : listTables(*m_file)) {
            addTable(name, type);
        }
        for (auto* entry : m_file->tableEntries()) {
            m_entries.emplace(entry->object_name, entry);
        }
    }

    Connection& connection() override { return m_connection; }

  protected:
    TableDetails loadDetails(const Table& table) override {
        TableDetails details;
        MdbCatalogEntry* entry = m_entries.at(table.name());
        if (entry->object_type != MDB_TABLE) {
            return details;  // a linked table's description lives in another file
        }
        TableDefPtr def = readTableDef(*m_file, entry, true);
        readColumns(def.get(), details);
        readIndexes(def.get(), details);
        readForeignKeys(table.name(), details);
        return details;
    }

  private:
    static std::string property(const MdbColumn* column, const char* key) {
        const char* value = mdb_col_get_prop(column, key);
        return value != nullptr ? std::string(value) : std::string();
    }

    static void setProperty(Column& column, std::string_view name, const Variant& value) {
        for (auto& p : column.properties) {
            if (p.name == name) {
                p.value = value;
            }
        }
    }

    void readColumns(MdbTableDef* def, TableDetails& details) const {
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
                c.definedSize = m_file->twoByteText() ? mc->col_size / 2 : mc->col_size;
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
            c.properties.push_back(
                {"Jet OLEDB:Column Validation Rule", Variant::fromText(property(mc, "ValidationRule"))});
            c.properties.push_back(
                {"Jet OLEDB:Column Validation Text", Variant::fromText(property(mc, "ValidationText"))});
            details.columns.push_back(std::move(c));
        }
    }

    void readIndexes(MdbTableDef* def, TableDetails& details) const {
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
                details.keys.insert(details.keys.begin(), std::move(key));
            }
            details.indexes.push_back(std::move(index));
        }
    }

    void readForeignKeys(const std::string& tableName, TableDetails& details) {
        const auto& relationships = loadRelationships();
        std::map<std::string, std::vector<const RelationshipRow*>> byName;
        for (const auto& row : relationships) {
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

    // MSysRelationships, read once per catalog.
    const std::vector<RelationshipRow>& loadRelationships() {
        if (m_relationships) {
            return *m_relationships;
        }
        m_relationships.emplace();
        MdbCatalogEntry* entry = m_file->findTable("MSysRelationships");
        if (entry == nullptr) {
            return *m_relationships;
        }
        std::vector<Field> fields;
        JetTableReader reader(*m_file, entry, fields);
        auto position = [&](std::string_view name) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (equalsIgnoreCase(fields[i].name, name)) {
                    return static_cast<int>(i);
                }
            }
            throw SourceError("The relationships of \"" + m_file->path() + "\" lack the column \"" + std::string(name) +
                              "\"");
        };
        const int name = position("szRelationship");
        const int flags = position("grbit");
        const int ordinal = position("icolumn");
        const int table = position("szObject");
        const int column = position("szColumn");
        const int relatedTable = position("szReferencedObject");
        const int relatedColumn = position("szReferencedColumn");
        auto text = [&](int i) { return fields[static_cast<size_t>(i)].value.toText(); };
        while (reader.next(fields)) {
            m_relationships->push_back({text(name), fields[static_cast<size_t>(flags)].value.toInt(),
                                        fields[static_cast<size_t>(ordinal)].value.toInt(), text(table), text(column),
                                        text(relatedTable), text(relatedColumn)});
        }
        return *m_relationships;
    }

    std::shared_ptr<JetFile> m_file;
    JetConnection m_connection;
    std::unordered_map<std::string, MdbCatalogEntry*> m_entries;
    std::optional<std::vector<RelationshipRow>> m_relationships;
};

}  // namespace

std::unique_ptr<Catalog> openJetCatalog(const std::string& path) {
    return std::make_unique<JetCatalog>(std::make_shared<JetFile>(path));
}

std::unique_ptr<Connection> openJetConnection(const std::string& path) {
    return std::make_unique<JetConnection>(std::make_shared<JetFile>(path));
}

}  // namespace tessel::source::jet
