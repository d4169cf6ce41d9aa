#pragma once

// The source access layer: what the system needs of a source database, whatever backend answers
// (a Jet file, an ODBC source, a folder of text files). Catalogs describe tables; connections run
// statements and hand back forward-only row sets that stream.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/AdoTypes.h"
#include "source/SourceError.h"
#include "source/Variant.h"

namespace tessel::source {

// A named property of a column, as the provider reports it.
struct Property {
    std::string name;
    Variant value;
};

struct Column {
    std::string name;
    int type = adEmpty;  // ADO data type number
    int attributes = 0;  // adColFixed | adColNullable
    int64_t definedSize = 0;
    int precision = 0;
    int numericScale = 0;
    std::string relatedColumn;  // key columns only
    // Whether the provider offers named column properties at all; when it does not, asking for one
    // fails with kErrNotSupported.
    bool propertiesSupported = true;
    std::vector<Property> properties;

    bool nullable() const { return (attributes & adColNullable) != 0; }
    bool fixedLength() const { return (attributes & adColFixed) != 0; }
    // The named property's value; kErrItemNotFound when the provider has no such property, kErrNotSupported
    // when it has none at all.
    const Variant& property(std::string_view propertyName) const;
};

struct Index {
    std::string name;
    bool primaryKey = false;
    bool unique = false;
    std::vector<std::string> columns;  // in key order
};

struct KeyColumn {
    std::string name;
    std::string relatedColumn;
};

struct Key {
    std::string name;
    int type = adKeyPrimary;  // adKeyPrimary, adKeyForeign, adKeyUnique
    std::string relatedTable;
    int deleteRule = adRINone;
    int updateRule = adRINone;
    std::vector<KeyColumn> columns;
};

// Columns, indexes and keys of one table; a catalog loads them when the table is first asked.
struct TableDetails {
    std::vector<Column> columns;
    std::vector<Index> indexes;
    std::vector<Key> keys;
};

class Catalog;

class Table {
  public:
    Table(Catalog& catalog, std::string name, std::string type)
        : m_catalog(&catalog), m_name(std::move(name)), m_type(std::move(type)) {}

    const std::string& name() const { return m_name; }
    // "TABLE", "VIEW", "SYSTEM TABLE"…
    const std::string& type() const { return m_type; }
    const std::vector<Column>& columns() const { return details().columns; }
    const std::vector<Index>& indexes() const { return details().indexes; }
    const std::vector<Key>& keys() const { return details().keys; }
    // The column of exactly this name (case-sensitive); kErrItemNotFound when there is none.
    const Column& column(std::string_view columnName) const;

  private:
    friend class Catalog;
    const TableDetails& details() const;

    Catalog* m_catalog;
    std::string m_name;
    std::string m_type;
    size_t m_position = 0;  // its place among the catalog's tables
    mutable std::optional<TableDetails> m_details;
};

// A field of a row set: its name, ADO type and the value of the current row.
struct Field {
    std::string name;
    int type = adEmpty;
    Variant value;
};

// A forward-only, read-only result. After it is opened it stands on the first row, or at the end when
// there is none. Fields keep their identity from row to row; only their values change.
class RowSet {
  public:
    virtual ~RowSet() = default;

    virtual bool eof() const = 0;
    virtual void moveNext() = 0;
    virtual void close() {}
    // How much of its source the row set has read, from 0 to 1, where it can tell without extra work (the
    // bytes of a text file); negative where it cannot. For progress only.
    virtual double fractionRead() const { return -1; }
    // Why the current row cannot be read whole (a value that does not convert to its column's type), naming
    // the file, line, column and value; empty for a sound row. Such a row fails alone: the row set goes on
    // with the next one, and the failing field holds the value as text.
    virtual const std::string& rowError() const;

    size_t fieldCount() const { return m_fields.size(); }
    const Field& field(size_t index) const;
    // The field of this name: spelled exactly, else the first compared without regard to case;
    // kErrItemNotFound when there is none.
    const Field& field(std::string_view name) const;
    // Position of the named field, or -1.
    int fieldIndex(std::string_view name) const;

  protected:
    std::vector<Field> m_fields;
};

class Connection {
  public:
    virtual ~Connection() = default;
    // Runs a statement and returns its rows (a statement without rows gives an empty row set).
    virtual std::unique_ptr<RowSet> execute(const std::string& statement) = 0;
    // The tables of the source: rows with the fields "TABLE_NAME" and "TABLE_TYPE".
    virtual std::unique_ptr<RowSet> tables() = 0;
};

class Catalog {
  public:
    virtual ~Catalog() = default;

    // Tables in a stable order that stays the same for the catalog's lifetime.
    size_t tableCount() const { return m_tables.size(); }
    const Table& table(size_t index) const;
    // The connection that runs statements against the same source.
    virtual Connection& connection() = 0;
    // What a catalog without tables means, naming the source and its kind. A backend opens an empty source
    // as an empty catalog: whether that stops the work is the caller's judgement (an empty migration may be
    // what the user asked for), and this is the message when it does.
    virtual std::string emptyMessage() const { return "The source holds no tables"; }
    // What the user should hear about the source that stops nothing (a description section for no file, a
    // layout guessed where the file suggests another), gathered since the last call, oldest first.
    std::vector<std::string> takeNotes();

  protected:
    friend class Table;
    virtual TableDetails loadDetails(const Table& table) = 0;
    void addTable(std::string name, std::string type);
    // The place of one of this catalog's tables, as table(index) gives it back.
    static size_t indexOf(const Table& table) { return table.m_position; }
    void addNote(std::string note);

  private:
    std::vector<std::unique_ptr<Table>> m_tables;
    std::vector<std::string> m_notes;
};

// Opens a catalog or a connection on a connection text. The text's provider decides the backend:
// Jet/ACE files, SQL Server through FreeTDS, a folder of text files, or any other ODBC source.
std::unique_ptr<Catalog> openCatalog(const std::string& connectionText);
std::unique_ptr<Connection> openConnection(const std::string& connectionText);

// Helper for the tables row set every backend returns: fixed rows of names and types.
std::unique_ptr<RowSet> makeTablesRowSet(std::vector<std::pair<std::string, std::string>> nameAndType);

}  // namespace tessel::source
