#include "source/Source.h"

#include <utility>

#include "core/Strings.h"

namespace tessel::source {

const Variant& Column::property(std::string_view propertyName) const {
    if (!propertiesSupported) {
        throw SourceError(
            "Operation is not supported by the provider: column property \"" + std::string(propertyName) + "\"",
            kErrNotSupported);
    }
    for (const auto& p : properties) {
        if (equalsIgnoreCase(p.name, propertyName)) {
            return p.value;
        }
    }
    throw SourceError(
        "Item \"" + std::string(propertyName) + "\" cannot be found in the collection of column \"" + name + "\"",
        kErrItemNotFound);
}

const Column& Table::column(std::string_view columnName) const {
    for (const auto& c : columns()) {
        if (c.name == columnName) {
            return c;
        }
    }
    throw SourceError(
        "Item \"" + std::string(columnName) + "\" cannot be found in the columns of table \"" + m_name + "\"",
        kErrItemNotFound);
}

const TableDetails& Table::details() const {
    if (!m_details) {
        m_details = m_catalog->loadDetails(*this);
    }
    return *m_details;
}

const Table& Catalog::table(size_t index) const {
    if (index >= m_tables.size()) {
        throw SourceError("Table index " + std::to_string(index) + " is out of range", kErrItemNotFound);
    }
    return *m_tables[index];
}

std::vector<std::string> Catalog::takeNotes() {
    return std::exchange(m_notes, {});
}

void Catalog::addNote(std::string note) {
    m_notes.push_back(std::move(note));
}

void Catalog::addTable(std::string name, std::string type) {
    m_tables.push_back(std::make_unique<Table>(*this, std::move(name), std::move(type)));
    m_tables.back()->m_position = m_tables.size() - 1;
}

const std::string& RowSet::rowError() const {
    static const std::string kNone;
    return kNone;
}

const Field& RowSet::field(size_t index) const {
    if (index >= m_fields.size()) {
        throw SourceError("Field index " + std::to_string(index) + " is out of range", kErrItemNotFound);
    }
    return m_fields[index];
}

int RowSet::fieldIndex(std::string_view name) const {
    // A source may hold "X" and "x" side by side: the field of exactly this name wins.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name == name) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (equalsIgnoreCase(m_fields[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const Field& RowSet::field(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) {
        throw SourceError("Item \"" + std::string(name) + "\" cannot be found in the collection of fields",
                          kErrItemNotFound);
    }
    return m_fields[static_cast<size_t>(i)];
}

namespace {
class FixedRowSet : public RowSet {
  public:
    explicit FixedRowSet(std::vector<std::pair<std::string, std::string>> rows) : m_rows(std::move(rows)) {
        m_fields.push_back({"TABLE_NAME", adVarWChar, {}});
        m_fields.push_back({"TABLE_TYPE", adVarWChar, {}});
        load();
    }
    bool eof() const override { return m_pos >= m_rows.size(); }
    void moveNext() override {
        if (m_pos < m_rows.size()) {
            ++m_pos;
            load();
        }
    }

  private:
    void load() {
        if (m_pos < m_rows.size()) {
            m_fields[0].value.setText(m_rows[m_pos].first);
            m_fields[1].value.setText(m_rows[m_pos].second);
        }
    }
    std::vector<std::pair<std::string, std::string>> m_rows;
    size_t m_pos = 0;
};
}  // namespace

std::unique_ptr<RowSet> makeTablesRowSet(std::vector<std::pair<std::string, std::string>> nameAndType) {
    return std::make_unique<FixedRowSet>(std::move(nameAndType));
}

}  // namespace tessel::source
