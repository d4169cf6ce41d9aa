#pragma once

// TMigrationManager: executes the script list of a TConvertInfo against a Firebird database (created or
// existing) or writes it, with the data as literal INSERT statements, to one SQL file.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "core/TextFile.h"
#include "source/Source.h"
#include "firebird/Database.h"
#include "firebird/Query.h"
#include "firebird/Transaction.h"

namespace tessel {

class EDialectDowngrade : public Exception {
  public:
    EDialectDowngrade() : Exception("The database does not support the requested dialect.", "EDialectDowngrade") {}
};

// What the data stage did with one source table (for summaries; the error report holds the details).
struct TTableResult {
    std::string table;         // the table name as the pump uses it (in brackets when it holds a blank)
    int64_t rowsRead = 0;      // source rows the pump reached
    int64_t rowsWritten = 0;   // rows inserted and committed (or written to the SQL file)
    int64_t rowsFailed = 0;    // rows reported as failed
    double seconds = 0;        // time spent on the table
    bool tableFailed = false;  // the table ended early with a table-level error
};

class TMigrationManager {
  public:
    using TConnectionOpener = std::function<std::unique_ptr<source::Connection>(const std::string&)>;

    TMigrationManager();
    ~TMigrationManager();
    TMigrationManager(const TMigrationManager&) = delete;
    TMigrationManager& operator=(const TMigrationManager&) = delete;

    TFeedbackEvent OnFeedback;
    // Opens the source connection; empty means source::openConnection.
    TConnectionOpener ConnectionOpener;

    // Creates or opens the target, runs every stage in order, and closes the connections. Failures of
    // single statements, tables and rows go to the error report, or end the run with InterruptOnErrors.
    void Execute(TConvertInfo& convertInfo);

    // Every reported error adds "------", the error text and " ".
    const std::vector<std::string>& Errors() const { return m_errors; }
    const std::vector<TTableResult>& TableResults() const { return m_tableResults; }

    void Feedback(const std::string& text);
    // With InterruptOnErrors: fails with the text. Otherwise the text joins the error report.
    void ReportError(const std::string& text);
    // Executes (or writes) every script whose tag begins with the stage word, letter case included.
    void RunStage(const std::string& stageWord);
    void CreateTargetDatabase();
    void OpenConnections();
    void CloseConnections();

    // The data stage.
    void PumpData();
    // The table name of a pump tag: the source name, in square brackets when it holds a blank.
    static std::string PumpTableName(const std::string& tag);
    // Finds the default-value rule for a NULL in a column: "T.C", "*.C", "T.*", "C", in this order.
    bool FindDefaultValue(const std::string& table, const std::string& columnName, std::string& value) const;
    // "Values: " and every column as "name [value]; ", "[Null]" or "[Blob]".
    static std::string DescribeRow(const source::RowSet* rowSet);
    static std::string FieldNameList(const source::RowSet& rowSet);
    // The SQL literal of the current value of a column, for the SQL file.
    std::string LiteralValue(const std::string& table, const source::Field& field) const;

  private:
    struct TableRun {
        TTableResult result;
        std::string sourceTable;  // the name the name map knows the table by
        int64_t uncommitted = 0;  // rows inserted since the last commit
    };
    // One parameter of a pump statement and where its value comes from, settled once per table.
    struct Binding {
        firebird::Param* param = nullptr;
        int fieldIndex = -1;      // -1: the row set has no such column
        std::string missingText;  // the failure every row gets for a missing column
        bool hasRule = false;     // a default-value rule for NULLs of this column
        std::string rule;
    };

    TConvertInfo& info() const;
    bool textOutput() const;
    void executeStatement(const TScript& script);
    void writeStatement(const std::vector<std::string>& lines);
    void writeScriptHead();
    void pumpTable(const TScript& script, TableRun& run);
    void MarkBlobParameters(const std::string& sourceTable, source::RowSet& rowSet);
    void PumpRows(const TScript& script, source::RowSet& rowSet, TableRun& run);
    void BindRow(const std::vector<Binding>& bindings, const source::RowSet& rowSet);
    void BindValue(const Binding& binding, const source::Field& field);
    std::vector<Binding> ResolveBindings(const TableRun& run, source::RowSet& rowSet);
    void WriteInsertStatements(const std::string& table, const std::vector<std::string>& lines, source::RowSet& rowSet,
                               TableRun& run);

    std::unique_ptr<source::Connection> m_connection;
    TConvertInfo* m_convertInfo = nullptr;
    std::vector<std::string> m_errors;
    // Declared in this order so that the query and transaction go before the database they belong to.
    std::unique_ptr<firebird::Database> m_database;
    std::unique_ptr<firebird::Transaction> m_transaction;
    std::unique_ptr<firebird::Query> m_query;
    std::unique_ptr<TextFileWriter> m_outputFile;
    std::vector<TTableResult> m_tableResults;
};

}  // namespace tessel
