#pragma once

// Helpers shared by the conversion tests: a temporary folder removed when the test ends, and a small
// in-memory catalog.

#include <memory>
#include <string>
#include <vector>

#include "source/Source.h"
#include "support/TempFolder.h"

namespace tessel::testing {

// A row set with fields and no rows: the answer to a query that only describes its columns.
class EmptyRowSet : public source::RowSet {
  public:
    explicit EmptyRowSet(const std::vector<source::Column>& columns) {
        for (const auto& c : columns) {
            m_fields.push_back(source::Field{c.name, c.type, {}});
        }
    }
    bool eof() const override { return true; }
    void moveNext() override {}
};

// A catalog of fixed tables. Its connection answers only the query that describes a table's columns
// ("SELECT * FROM [name] WHERE 0=1"); any other statement fails naming itself.
class FakeCatalog : public source::Catalog, private source::Connection {
  public:
    struct TableSpec {
        std::string name;
        std::string type = "TABLE";
        source::TableDetails details;
    };
    explicit FakeCatalog(std::vector<TableSpec> tables) : m_specs(std::move(tables)) {
        for (const auto& t : m_specs) {
            addTable(t.name, t.type);
        }
    }
    source::Connection& connection() override { return *this; }

  protected:
    source::TableDetails loadDetails(const source::Table& table) override { return spec(table.name()).details; }

  private:
    const TableSpec& spec(const std::string& name) const {
        for (const auto& t : m_specs) {
            if (t.name == name) {
                return t;
            }
        }
        throw source::SourceError("no table " + name, source::kErrItemNotFound);
    }
    std::unique_ptr<source::RowSet> execute(const std::string& statement) override {
        for (const auto& t : m_specs) {
            if (statement == "SELECT * FROM [" + t.name + "] WHERE 0=1") {
                return std::make_unique<EmptyRowSet>(t.details.columns);
            }
        }
        throw source::SourceError("unexpected statement: " + statement);
    }
    std::unique_ptr<source::RowSet> tables() override { throw source::SourceError("unexpected table query"); }

    std::vector<TableSpec> m_specs;
};

}  // namespace tessel::testing
