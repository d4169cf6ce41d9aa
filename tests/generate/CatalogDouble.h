#pragma once

// A source catalog and connection for the generation tests: tables described in memory, and a connection that
// answers only the exact statements a test registers (a SQL Server cannot run here). Every statement sent is
// recorded; one the test did not expect fails with its text.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "source/Source.h"

namespace tessel::testing {

struct Rows {
    std::vector<source::Field> fields;
    std::vector<std::vector<source::Variant>> rows;
};

// One text field ("text" or the given name) with the given values, one row each.
inline Rows textRows(std::vector<std::string> values, std::string fieldName = "text") {
    Rows r;
    r.fields.push_back({std::move(fieldName), source::adVarWChar, {}});
    for (auto& v : values) {
        r.rows.push_back({source::Variant::fromText(v)});
    }
    return r;
}

inline Rows valueRow(source::Variant value) {
    Rows r;
    r.fields.push_back({"", source::adInteger, {}});
    r.rows.push_back({std::move(value)});
    return r;
}

class RowSetDouble : public source::RowSet {
  public:
    explicit RowSetDouble(Rows rows) : m_rows(std::move(rows.rows)) {
        m_fields = std::move(rows.fields);
        load();
    }
    bool eof() const override { return m_pos >= m_rows.size(); }
    void moveNext() override {
        ++m_pos;
        load();
    }

  private:
    void load() {
        if (m_pos < m_rows.size()) {
            for (size_t i = 0; i < m_fields.size(); ++i) {
                m_fields[i].value = m_rows[m_pos][i];
            }
        }
    }
    std::vector<std::vector<source::Variant>> m_rows;
    size_t m_pos = 0;
};

class CatalogDouble;

class ConnectionDouble : public source::Connection {
  public:
    explicit ConnectionDouble(CatalogDouble& catalog) : m_catalog(catalog) {}

    void answer(const std::string& statement, Rows rows) { m_answers[statement] = std::move(rows); }
    std::unique_ptr<source::RowSet> execute(const std::string& statement) override;
    std::unique_ptr<source::RowSet> tables() override { throw source::SourceError("tables() is not expected here"); }

    std::vector<std::string> statements;  // every statement sent, in order

  private:
    CatalogDouble& m_catalog;
    std::map<std::string, Rows> m_answers;
};

class CatalogDouble : public source::Catalog {
  public:
    CatalogDouble() : m_connection(*this) {}

    // Adds a table; fill the returned details (columns, indexes, keys).
    source::TableDetails& add(const std::string& name, const std::string& type = "TABLE") {
        addTable(name, type);
        return m_details[name];
    }
    // The order of the fields that "SELECT * FROM [name] WHERE 0=1" returns; the catalog's order otherwise.
    void setFieldOrder(const std::string& table, std::vector<std::string> names) {
        m_fieldOrder[table] = std::move(names);
    }
    // Reading this table's columns, indexes and keys fails with the given error number.
    void failDetails(const std::string& table, uint32_t number) { m_failing[table] = number; }

    ConnectionDouble& connection() override { return m_connection; }

    // The fields of the empty query against a table, or nothing for a statement of another form.
    std::optional<Rows> emptyQuery(const std::string& statement) const {
        static const std::string kHead = "SELECT * FROM [";
        static const std::string kTail = "] WHERE 0=1";
        if (!statement.starts_with(kHead) || !statement.ends_with(kTail) ||
            statement.size() < kHead.size() + kTail.size()) {
            return std::nullopt;
        }
        auto details = m_details.find(statement.substr(kHead.size(), statement.size() - kHead.size() - kTail.size()));
        if (details == m_details.end()) {
            return std::nullopt;
        }
        Rows r;
        auto order = m_fieldOrder.find(details->first);
        if (order != m_fieldOrder.end()) {
            for (const auto& n : order->second) {
                r.fields.push_back({n, source::adVarWChar, {}});
            }
        } else {
            for (const auto& c : details->second.columns) {
                r.fields.push_back({c.name, c.type, {}});
            }
        }
        return r;
    }

  protected:
    source::TableDetails loadDetails(const source::Table& table) override {
        auto failing = m_failing.find(table.name());
        if (failing != m_failing.end()) {
            throw source::SourceError("details of " + table.name() + " are not available", failing->second);
        }
        return m_details.at(table.name());
    }

  private:
    ConnectionDouble m_connection;
    std::map<std::string, source::TableDetails> m_details;
    std::map<std::string, std::vector<std::string>> m_fieldOrder;
    std::map<std::string, uint32_t> m_failing;
};

inline std::unique_ptr<source::RowSet> ConnectionDouble::execute(const std::string& statement) {
    statements.push_back(statement);
    auto answer = m_answers.find(statement);
    if (answer != m_answers.end()) {
        return std::make_unique<RowSetDouble>(answer->second);
    }
    if (auto rows = m_catalog.emptyQuery(statement)) {
        return std::make_unique<RowSetDouble>(std::move(*rows));
    }
    throw source::SourceError("Statement not expected by the test: " + statement);
}

// Column builders.
inline source::Column column(std::string name, int type, int64_t size = 0, bool nullable = true) {
    source::Column c;
    c.name = std::move(name);
    c.type = type;
    c.definedSize = size;
    c.attributes = nullable ? source::adColNullable : 0;
    // Jet answers both properties on every column: false and the empty text where there is nothing.
    c.properties.push_back({"Autoincrement", source::Variant::fromBool(false)});
    c.properties.push_back({"Jet OLEDB:Column Validation Rule", source::Variant::fromText("")});
    return c;
}
inline source::Column autoNumber(std::string name) {
    source::Column c = column(std::move(name), source::adInteger, 0, false);
    c.properties[0].value = source::Variant::fromBool(true);
    return c;
}
inline source::Column withRule(source::Column c, const std::string& rule) {
    c.properties[1].value = source::Variant::fromText(rule);
    return c;
}

// The statements a SQL Server source is asked, written out here as the server would receive them.
inline std::string sqlServerDefaultQuery(const std::string& table, const std::string& column) {
    return "select text from syscomments where id = (  select cdefault   from syscolumns   where id = (    select id "
           "    from sysobjects     where name = '" +
           table + "'    and xtype = 'U'  )  and name = '" + column + "')";
}
inline std::string sqlServerIdentityQuery(const std::string& table, const std::string& column) {
    return "SELECT Name FROM syscolumns WHERE (status & 128) = 128 AND Name='" + column +
           "' AND Id = (  SELECT Id   FROM sysobjects   WHERE name='" + table + "'   AND type='U')";
}

}  // namespace tessel::testing
