#pragma once

// A migration harness for tests: a TConvertInfo aimed at an embedded Firebird database in a temporary folder,
// SQLite source files made with the sqlite3 shell, a source double for values no local source produces, and
// reads of the target through the client.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "core/Strings.h"
#include "migrate/MigrationUnit.h"
#include "source/Source.h"
#include "support/Sqlite.h"
#include "support/TargetRows.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace tessel::testing {

// A source that answers "SELECT * FROM <table>" from rows held in memory: for values no source on this
// machine produces (exact 19-digit decimals, an ADO Date with a time of day as a Jet file would hold it).
class MemorySource : public source::Connection {
  public:
    struct Table {
        std::vector<source::Field> fields;  // names and ADO types
        std::vector<std::vector<source::Variant>> rows;
    };

    explicit MemorySource(std::map<std::string, Table> tables) : m_tables(std::move(tables)) {}

    std::unique_ptr<source::RowSet> execute(const std::string& statement) override {
        const std::string prefix = "SELECT * FROM ";
        if (statement.rfind(prefix, 0) != 0) {
            throw source::SourceError("The memory source answers only SELECT * FROM: " + statement);
        }
        std::string name = statement.substr(prefix.size());
        if (name.size() > 1 && name.front() == '[' && name.back() == ']') {
            name = replaceAll(name.substr(1, name.size() - 2), "]]", "]");
        }
        auto it = m_tables.find(name);
        if (it == m_tables.end()) {
            throw source::SourceError("no such table: " + name);
        }
        return std::make_unique<Rowset>(it->second);
    }
    std::unique_ptr<source::RowSet> tables() override {
        std::vector<std::pair<std::string, std::string>> names;
        for (const auto& [name, table] : m_tables) {
            names.emplace_back(name, "TABLE");
        }
        return source::makeTablesRowSet(std::move(names));
    }

  private:
    class Rowset : public source::RowSet {
      public:
        explicit Rowset(const Table& table) : m_table(table) {
            m_fields = table.fields;
            load();
        }
        bool eof() const override { return m_pos >= m_table.rows.size(); }
        void moveNext() override {
            ++m_pos;
            load();
        }
        // As a file source tells it: the current row is read.
        double fractionRead() const override {
            return m_table.rows.empty()
                       ? 1
                       : std::min(1.0, static_cast<double>(m_pos + 1) / static_cast<double>(m_table.rows.size()));
        }

      private:
        void load() {
            if (!eof()) {
                for (size_t i = 0; i < m_fields.size(); ++i) {
                    m_fields[i].value = m_table.rows[m_pos][i];
                }
            }
        }
        const Table& m_table;
        size_t m_pos = 0;
    };
    std::map<std::string, Table> m_tables;
};

// One migration into an embedded database "target.fdb" in a temporary folder.
class Migration {
  public:
    explicit Migration(int dialect = 3) : m_dialect(dialect) {
        info.IBFileName = folder.file("target.fdb");
        info.IBUserName = "SYSDBA";
        info.IBPassword = "masterkey";
        info.UseDialect3 = dialect == 3;
        info.MapMethods = TMapMethods{mmUnderscores};
    }
    ~Migration() {
        // Drop the database while the folder still exists.
        std::error_code ec;
        if (std::filesystem::exists(info.IBFileName, ec)) {
            dropTestDatabase(info.IBFileName);
        }
    }

    // A SQLite source made from a script.
    void sqliteSource(const std::string& script) {
        std::string file = folder.file("source.db");
        makeSqlite(file, script);
        info.SourceConnectionString = sqliteConnection(file);
    }
    void memorySource(std::map<std::string, MemorySource::Table> tables) {
        auto shared = std::make_shared<std::map<std::string, MemorySource::Table>>(std::move(tables));
        manager.ConnectionOpener = [shared](const std::string&) { return std::make_unique<MemorySource>(*shared); };
    }
    void script(const std::string& tag, const std::string& text) { info.AddScript(tag, std::string_view(text)); }
    // Writes one SQL file, named `name` in the temporary folder, instead of filling the database.
    void writeSqlFile(const std::string& name) {
        info.OutputType = otText;
        info.OutputFileName = folder.file(name);
    }

    // Runs the migration; the failure that ended it is returned as its message ("" when it ran through) and
    // its kind kept in failureKind.
    std::string run(const TRunControl& control = {}) {
        manager.OnFeedback = [this](const std::string& text) { feedback.push_back(text); };
        outcome = manager.Execute(info, control);
        if (outcome.failure) {
            failureKind = outcome.failure->kind;
            return outcome.failure->message;
        }
        return "";
    }
    Rows rows(const std::string& sql) const { return readRows(info.IBFileName, m_dialect, sql); }
    std::vector<std::string> errors() const { return outcome.reportLines(); }
    std::string errorText() const { return join(errors(), "\n"); }

    TempFolder folder;
    TConvertInfo info;
    TMigrationManager manager;
    TMigrationOutcome outcome;
    std::vector<std::string> feedback;
    std::string failureKind;

  private:
    int m_dialect;
};

// A control that stops the run from its progress sink where `atStage` or `atTable` says (either may be empty).
inline TRunControl stopWhen(std::stop_source& stop, std::function<bool(TRunStage)> atStage,
                            std::function<bool(const TTableProgress&)> atTable) {
    TRunControl control;
    control.stop = stop.get_token();
    control.progress.onStage = [&stop, atStage](TRunStage s) {
        if (atStage && atStage(s)) {
            stop.request_stop();
        }
    };
    control.progress.onTable = [&stop, atTable](const TTableProgress& p) {
        if (atTable && atTable(p)) {
            stop.request_stop();
        }
    };
    return control;
}

}  // namespace tessel::testing
