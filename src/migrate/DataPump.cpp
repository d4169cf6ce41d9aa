#include "migrate/DataPump.h"

#include <chrono>

#include "convert/ConvertInfoUnit.h"
#include "core/Decimal.h"
#include "core/DoubleLiteral.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/BlockInsert.h"
#include "firebird/ServerName.h"
#include "migrate/RowReader.h"
#include "migrate/SqlFileWriter.h"
#include "source/AdoTypes.h"

namespace tessel {

using source::Field;
using source::RowSet;
using source::Variant;

namespace {

firebird::Timestamp timestampOf(const source::DateTime& d) {
    return {d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond};
}

double secondsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

TDataPump::TDataPump(TRun& run, source::Connection& source, firebird::Transaction& transaction, firebird::Query& query)
    : m_run(run), m_source(source), m_transaction(&transaction), m_query(&query), m_rules(run.info().DefaultValues) {}

TDataPump::TDataPump(TRun& run, source::Connection& source, TSqlFileWriter& writer)
    : m_run(run), m_source(source), m_writer(&writer), m_rules(run.info().DefaultValues) {}

void TDataPump::Run() {
    m_run.feedback("Moving data...");
    const auto& scripts = m_run.info().Scripts();
    for (size_t index = 0; index < scripts.size(); ++index) {
        if (scripts[index].tag.compare(0, kPumpTag.size(), kPumpTag) == 0) {
            RunTable(index);
        }
    }
}

void TDataPump::RunTable(size_t index, std::optional<int64_t> rowsTotal) {
    const TConvertInfo& info = m_run.info();
    const TScript& script = info.Scripts().at(index);
    const std::string sourceTable = PumpSourceName(script.tag);
    TTableRun table(m_run, PumpTableName(script.tag), sourceTable, info.KnownTableName(sourceTable));
    m_script = static_cast<int64_t>(index);
    auto done = [this](const TTableResult& result) {
        if (m_lane.done) {
            m_lane.done(result);
        } else {
            m_run.outcome().tables.push_back(result);
        }
    };
    if (keepOrEmpty(table)) {
        done(table.result);
        return;
    }
    if (rowsTotal) {
        table.setRowsTotal(*rowsTotal);
    }
    const auto started = std::chrono::steady_clock::now();
    try {
        pumpTable(script, table, !rowsTotal);
        recordTable(table, true);
    } catch (...) {
        // A stop or a failure that ends the run: the table's counts up to here still count.
        table.result.seconds = secondsSince(started);
        table.result.cut = true;
        done(table.result);
        throw;
    }
    table.result.seconds = secondsSince(started);
    table.report(nullptr, true);
    done(table.result);
}

bool TDataPump::keepOrEmpty(TTableRun& table) {
    const auto& resumed = m_run.resumed();
    const TRecordedTable* recorded = resumed ? resumed->table(m_script) : nullptr;
    if (recorded == nullptr) {
        return false;
    }
    if (recorded->complete) {
        // Its rows were counted against the record before the run began.
        table.result.rowsRead = recorded->rows;
        table.result.rowsWritten = recorded->rows;
        table.result.kept = true;
        table.report(nullptr, true);
        return true;
    }
    // The table the run was cut in holds only its first batches: emptied, with its count, in one transaction,
    // and loaded again whole.
    m_run.checkStop();
    if (!m_transaction->active()) {
        m_transaction->start();
    }
    firebird::Query empty(m_query->database(), *m_transaction);
    empty.setSql("DELETE FROM " + QuotedTargetTable(m_run.info(), table.sourceTable()));
    empty.executeImmediate();
    recordTable(table, false);
    return false;
}

void TDataPump::recordTable(TTableRun& table, bool complete) {
    TProgressRecorder* recorder = m_lane.recorder != nullptr ? m_lane.recorder : m_run.recorder();
    if (recorder == nullptr || m_writer != nullptr) {
        return;
    }
    recorder->table(m_script, table.table(), table.result.rowsWritten, complete);
    m_transaction->commit();
}

void TDataPump::pumpTable(const TScript& script, TTableRun& table, bool count) {
    if (m_writer == nullptr) {
        m_query->setSql(script.text());
    }
    try {
        if (count && m_run.countRows()) {
            countRows(table);
        }
        // Always in brackets, whatever the name holds: each backend turns them into its own quoting, so a
        // keyword or a name in mixed case reaches the source as it is.
        std::unique_ptr<RowSet> rows = m_source.execute("SELECT * FROM " + BracketName(table.sourceTable()));
        table.report(rows.get(), false);
        if (m_writer != nullptr) {
            m_writer->writeRows(script.lines, *rows, table, m_rules);
            return;
        }
        try {
            if (!m_transaction->active()) {
                m_transaction->start();
            }
            m_query->prepare();
            markBlobParameters(table, *rows);
            pumpRows(script, std::move(rows), table);
        } catch (...) {
            try {
                m_query->unprepare();
            } catch (...) {
                // The failure that ended the table is the one to report.
            }
            throw;
        }
        m_query->unprepare();
    } catch (const Exception& e) {
        table.result.tableFailed = true;
        TRunError entry{e.kindName(), table.table(), "", e.message(),
                        "Executing query " + script.tag + " with text \r"};
        AppendLines(entry.text, script.lines);
        entry.text += "\r\rProduced error " + e.message();
        report(std::move(entry));
    }
}

void TDataPump::report(TRunError entry) {
    if (m_lane.report) {
        m_lane.report(std::move(entry));
    } else {
        m_run.report(std::move(entry));
    }
}

void TDataPump::countRows(TTableRun& table) {
    // Only where the caller asked: a count costs a scan on some sources. A source that cannot count leaves
    // the total unknown.
    try {
        auto count = m_source.execute("SELECT COUNT(*) FROM " + BracketName(table.sourceTable()));
        if (!count->eof() && count->fieldCount() > 0) {
            table.setRowsTotal(count->field(size_t{0}).value.toInt());
        }
    } catch (const Exception&) {
        table.setRowsTotal(-1);
    }
}

void TDataPump::markBlobParameters(const TTableRun& table, const RowSet& rows) {
    // Long columns must have their parameter: a statement that lost one fails the table before any row.
    for (size_t i = 0; i < rows.fieldCount(); ++i) {
        const Field& field = rows.field(i);
        if (!source::isLongAdoType(field.type)) {
            continue;
        }
        const std::string name = m_run.info().KnownColumnParamName(table.sourceTable(), field.name);
        bool found = m_query->findParam(name) != nullptr;
        // A quoted parameter name is the column's name itself.
        for (size_t p = 0; p < m_query->paramCount() && !found; ++p) {
            found = equalsIgnoreCase(m_run.info().SourceColumnName(table.sourceTable(), m_query->param(p).name()),
                                     field.name);
        }
        if (!found) {
            throw Exception(Format("Parameter \"%s\" not found", name));
        }
    }
}

std::vector<TDataPump::Binding> TDataPump::resolveBindings(const TTableRun& table, const RowSet& rows) {
    std::vector<Binding> bindings(m_query->paramCount());
    for (size_t i = 0; i < bindings.size(); ++i) {
        Binding& b = bindings[i];
        b.param = &m_query->param(i);
        std::string columnName = m_run.info().SourceColumnName(table.sourceTable(), b.param->name());
        b.fieldIndex = rows.fieldIndex(columnName);
        if (b.fieldIndex < 0) {
            std::string kind = "Exception";
            std::string message;
            try {
                rows.field(std::string_view(columnName));
            } catch (const Exception& e) {
                kind = e.kindName();
                message = e.message();
            }
            b.missingText = Format("Error retrieving column %s from collection %s with parameter %s \r\n%s: %s",
                                   columnName, FieldNameList(rows), b.param->name(), kind, message);
            continue;
        }
        const Field& field = rows.field(static_cast<size_t>(b.fieldIndex));
        b.boolean = field.type == source::adBoolean;
        std::string rule;
        const bool hasRule = m_rules.find(table.table(), field.name, rule);
        b.nullValue = NullRuleValue(hasRule ? &rule : nullptr, b.boolean);
    }
    return bindings;
}

void TDataPump::commitBatch(TTableRun& table) {
    if (m_transaction->active()) {
        // The count commits with the rows it counts.
        if (TProgressRecorder* recorder = m_lane.recorder != nullptr ? m_lane.recorder : m_run.recorder()) {
            recorder->table(m_script, table.table(), table.result.rowsWritten + table.uncommitted, false);
        }
        m_transaction->commit();
        table.result.rowsWritten += table.uncommitted;
        table.uncommitted = 0;
    }
}

void TDataPump::pumpRows(const TScript& script, std::unique_ptr<RowSet> rows, TTableRun& table) {
    int rowCounter = 0;
    if (!m_transaction->active()) {
        m_transaction->start();
    }
    int commits = 0;
    const std::vector<Binding> bindings = resolveBindings(table, *rows);
    // The names and types of the fields, for the report of a failing row.
    std::vector<Field> fields;
    for (size_t i = 0; i < rows->fieldCount(); ++i) {
        fields.push_back(Field{rows->field(i).name, rows->field(i).type, {}});
    }
    auto reportFailure = [&](const std::vector<Variant>& values, const Exception& e) {
        ++table.result.rowsFailed;
        TRunError entry{e.kindName(), table.table(), DescribeRow(fields, values), e.message(),
                        "Executing query " + script.tag + " with text \r\n"};
        AppendLines(entry.text, script.lines);
        entry.text += "\r\n\r\nWith Recordset: \r\n" + entry.row;
        entry.text += "\r\n\r\nProduced error \r\n" + e.message() + " (" + e.kindName() + ")";
        entry.text += m_run.reject(table.table(), table.sourceTable(), script.lines, fields, values, e.message());
        report(std::move(entry));
        m_query->unprepare();
    };
    auto bind = [&](const TReadRow& row) {
        if (!row.error.empty()) {
            throw Exception(row.error, "EConvertError");  // a value of the source that did not convert
        }
        bindRow(bindings, fields, row.values);
    };
    auto insertOne = [&](const TReadRow& row) {
        try {
            bind(row);
            m_query->execute();
            ++table.uncommitted;
        } catch (const Exception& e) {
            reportFailure(row.values, e);
        }
    };

    // Into a server, rows go in blocks: a round trip per block instead of one per row. The rows of a block are
    // kept until it has run, as a block that fails goes again row by row.
    std::unique_ptr<firebird::BlockInsert> blocks;
    std::vector<TReadRow> blockRows;
    if (firebird::isServerName(m_run.info().IBFileName)) {
        blocks = std::make_unique<firebird::BlockInsert>(*m_query, kBlockRows);
        blockRows.resize(blocks->capacity());
    }
    auto inBlocks = [&] { return blocks && blocks->capacity() > 0; };
    auto flushBlock = [&] {
        const size_t pending = blocks ? blocks->pending() : 0;
        if (pending == 0) {
            return;
        }
        try {
            blocks->execute();
            table.uncommitted += static_cast<int64_t>(pending);
            return;
        } catch (const Exception&) {
            // The engine undid the block whole: its rows go again one by one, so that the report names exactly
            // the rows that fail, with their own errors, and every other row is inserted.
        }
        for (size_t i = 0; i < pending; ++i) {
            insertOne(blockRows[i]);
        }
    };

    TRowReader reader(std::move(rows));
    try {
        for (bool more = true; more;) {
            const TRowBatch& batch = reader.next();
            for (size_t r = 0; r < batch.count; ++r) {
                const TReadRow& row = batch.rows[r];
                table.beforeRow(row.fractionRead);
                // The batch is closed before the row that would be its 1000th: 999 rows first, then 1000 each.
                if (++rowCounter == 1000) {
                    flushBlock();
                    commitBatch(table);
                    if (!m_transaction->active()) {
                        m_transaction->start();
                    }
                    ++commits;
                    m_run.feedback(BatchCommitText(commits, table.table()));
                    rowCounter = 0;
                }
                ++table.result.rowsRead;
                if (!inBlocks()) {
                    insertOne(row);
                    continue;
                }
                bool queued = false;
                try {
                    bind(row);
                    blockRows[blocks->pending()] = row;  // reuses the storage of the row kept there before
                    blocks->addRow();
                    queued = true;
                } catch (const Exception& e) {
                    flushBlock();  // the rows before it are reported first
                    reportFailure(row.values, e);
                }
                if (queued && blocks->pending() == blocks->capacity()) {
                    flushBlock();
                }
            }
            if (batch.last) {
                if (batch.failure) {
                    std::rethrow_exception(batch.failure);  // the source failed after the rows before it
                }
                more = false;
            }
        }
        flushBlock();
        commitBatch(table);
    } catch (...) {
        // Only the open batch is undone: what was committed stays, as after any failure.
        table.uncommitted = 0;
        if (m_transaction->active()) {
            try {
                m_transaction->rollback();
            } catch (...) {
                // The failure that ended the batch is the one to report.
            }
        }
        throw;
    }
}

void TDataPump::bindRow(const std::vector<Binding>& bindings, const std::vector<Field>& fields,
                        const std::vector<Variant>& values) {
    for (const Binding& b : bindings) {
        if (b.fieldIndex < 0) {
            throw Exception(b.missingText);
        }
        const auto index = static_cast<size_t>(b.fieldIndex);
        try {
            bindValue(b, values[index]);
        } catch (const Exception& e) {
            // A value that cannot be converted (a date no target holds) names its column.
            throw Exception("Column " + fields[index].name + ": " + e.message(), e.kindName());
        }
    }
}

void TDataPump::bindValue(const Binding& binding, const Variant& value) {
    firebird::Param& param = *binding.param;
    if (value.isNull()) {
        if (binding.nullValue) {
            param.setText(*binding.nullValue);
        } else {
            param.setNull();
        }
        return;
    }
    if (binding.boolean) {
        // Sent as one character that the target's CHAR(1) column keeps.
        param.setText(value.toBool() ? "1" : "0");
        return;
    }
    switch (value.kind()) {
        case Variant::Kind::Null:
            param.setNull();
            break;
        case Variant::Kind::Boolean:
            param.setInt64(value.boolValue() ? 1 : 0);
            break;
        case Variant::Kind::Integer:
            param.setInt64(value.intValue());
            break;
        case Variant::Kind::Decimal: {
            // Exact: a scaled integer, or the decimal text the engine parses itself.
            int64_t mantissa = 0;
            int scale = 0;
            const auto decimal = Decimal::parse(value.stringValue());
            if (decimal && decimal->toScaled(mantissa, scale)) {
                param.setInt64(mantissa, -scale);
            } else {
                param.setText(value.stringValue());
            }
            break;
        }
        case Variant::Kind::Double:
            RequireFiniteDouble(value.doubleValue());  // as the SQL file, which has no literal for them
            param.setDouble(value.doubleValue());
            break;
        case Variant::Kind::Text:
            param.setText(value.stringValue());
            break;
        case Variant::Kind::DateTime:
            // Date and time both: an ADO Date carries a time of day that a TIMESTAMP column keeps.
            param.setTimestamp(timestampOf(value.dateTimeValue()));
            break;
        case Variant::Kind::Bytes:
            param.setBytes(value.stringValue());
            break;
    }
}

}  // namespace tessel
