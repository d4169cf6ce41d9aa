#include <chrono>

#include "core/Format.h"
#include "core/Strings.h"
#include "migrate/MigrationUnit.h"

namespace tessel {

using source::Field;
using source::RowSet;
using source::Variant;
using firebird::ParamKind;

namespace {

const std::string kPumpTag = "PUMP: (";

bool isLongType(int adoType) {
    return adoType == source::adLongVarChar || adoType == source::adLongVarWChar || adoType == source::adLongVarBinary;
}

// The kind a parameter takes from its source column's ADO type.
ParamKind kindOfAdoType(int adoType) {
    using namespace source;
    switch (adoType) {
        case adSmallInt:
        case adTinyInt:
            return ParamKind::SmallInt;
        case adInteger:
        case adUnsignedTinyInt:
            return ParamKind::Integer;
        case adUnsignedSmallInt:
            return ParamKind::Word;
        case adSingle:
        case adDouble:
        case adDecimal:
        case adNumeric:
            return ParamKind::Float;
        case adCurrency:
            return ParamKind::Currency;
        case adDate:
        case adDBDate:
            return ParamKind::Date;
        case adDBTime:
            return ParamKind::Time;
        case adDBTimeStamp:
            return ParamKind::DateTime;
        case adBoolean:
            return ParamKind::Boolean;
        case adChar:
            return ParamKind::FixedChar;
        case adVarChar:
        case adBSTR:
        case adWChar:
        case adVarWChar:
            return ParamKind::String;
        case adLongVarChar:
        case adLongVarWChar:
            return ParamKind::Memo;
        case adBinary:
            return ParamKind::FixedBytes;
        case adVarBinary:
            return ParamKind::VarBytes;
        case adLongVarBinary:
            return ParamKind::Blob;
        case adVariant:
            return ParamKind::Variant;
        case adIUnknown:
            return ParamKind::Interface;
        case adIDispatch:
            return ParamKind::Dispatch;
        case adBigInt:
        case adUnsignedBigInt:
            return ParamKind::LargeInt;
        case adGUID:
            return ParamKind::Guid;
        default:
            return ParamKind::Unknown;
    }
}

// A source name as the source query names it: in brackets when it is more than letters, digits and "_"
// (a blank, a hyphen, a bracket…); national letters are left to the source as they are.
std::string sourceQueryName(const std::string& name) {
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || u >= 0x80;
        if (!plain) {
            return BracketName(name);
        }
    }
    return name;
}

// An exact decimal text as a scaled 64-bit integer when it has at most 18 digits.
bool scaledDecimal(const std::string& text, int64_t& mantissa, int& scale) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    bool any = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return false;
        }
        any = true;
        if (value != 0 || c != '0') {
            ++digits;
        }
        if (digits > 18) {
            return false;
        }
        value = value * 10 + (c - '0');
        if (point) {
            ++fraction;
        }
    }
    if (!any || fraction > 18) {
        return false;
    }
    mantissa = negative ? -value : value;
    scale = -fraction;
    return true;
}

// The source table name of a pump tag: from its eighth character, at most 1024, without the closing parenthesis.
std::string pumpSourceName(const std::string& tag) {
    std::string name = tag.size() > 7 ? tag.substr(7, 1024) : std::string();
    if (!name.empty()) {
        name.pop_back();
    }
    return name;
}

firebird::Timestamp timestampOf(const source::DateTime& d) {
    return {d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond};
}

void appendLines(std::string& out, const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
}

}  // namespace

std::string TMigrationManager::PumpTableName(const std::string& tag) {
    std::string name = pumpSourceName(tag);
    if (name.find(' ') != std::string::npos) {
        name = "[" + name + "]";
    }
    return name;
}

void TMigrationManager::PumpData() {
    Feedback("Moving data...");
    auto& scripts = info().Scripts();
    const size_t count = scripts.size();
    for (size_t i = 0; i < count; ++i) {
        if (scripts[i].tag.compare(0, kPumpTag.size(), kPumpTag) != 0) {
            continue;
        }
        TableRun run;
        auto started = std::chrono::steady_clock::now();
        try {
            pumpTable(scripts[i], run);
        } catch (...) {
            run.result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            m_tableResults.push_back(run.result);
            throw;
        }
        run.result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        m_tableResults.push_back(run.result);
    }
}

void TMigrationManager::pumpTable(const TScript& script, TableRun& run) {
    const std::string table = PumpTableName(script.tag);
    run.result.table = table;
    run.sourceTable = pumpSourceName(script.tag);
    if (!textOutput()) {
        m_query->setSql(script.text());
    }
    try {
        std::unique_ptr<RowSet> rowSet =
            m_connection->execute("SELECT * FROM " + sourceQueryName(pumpSourceName(script.tag)));
        if (textOutput()) {
            WriteInsertStatements(table, script.lines, *rowSet, run);
        } else {
            try {
                if (!m_transaction->active()) {
                    m_transaction->start();
                }
                m_query->prepare();
                MarkBlobParameters(run.sourceTable, *rowSet);
                PumpRows(script, *rowSet, run);
            } catch (...) {
                try {
                    m_query->unprepare();
                } catch (...) {
                    // The failure that ended the table is the one to report.
                }
                throw;
            }
            m_query->unprepare();
        }
    } catch (const Exception& e) {
        run.result.tableFailed = true;
        std::string report = "Executing query " + script.tag + " with text \r";
        appendLines(report, script.lines);
        report += "\r\rProduced error " + e.message();
        ReportError(report);
    }
}

void TMigrationManager::MarkBlobParameters(const std::string& sourceTable, RowSet& rowSet) {
    for (size_t i = 0; i < rowSet.fieldCount(); ++i) {
        const Field& field = rowSet.field(i);
        if (!isLongType(field.type)) {
            continue;
        }
        std::string name = info().ColumnParamName(sourceTable, field.name);
        firebird::Param* param = m_query->findParam(name);
        if (param == nullptr) {
            // A quoted parameter name is the column's name itself.
            for (size_t p = 0; p < m_query->paramCount() && param == nullptr; ++p) {
                if (equalsIgnoreCase(info().SourceColumnName(sourceTable, m_query->param(p).name()), field.name)) {
                    param = &m_query->param(p);
                }
            }
        }
        if (param == nullptr) {
            throw Exception(Format("Parameter \"%s\" not found", name));
        }
        param->setKind(ParamKind::Blob);
    }
}

std::vector<TMigrationManager::Binding> TMigrationManager::ResolveBindings(const TableRun& run, RowSet& rowSet) {
    const std::string& table = run.result.table;
    std::vector<Binding> bindings(m_query->paramCount());
    for (size_t i = 0; i < bindings.size(); ++i) {
        Binding& b = bindings[i];
        b.param = &m_query->param(i);
        std::string columnName = info().SourceColumnName(run.sourceTable, b.param->name());
        b.fieldIndex = rowSet.fieldIndex(columnName);
        if (b.fieldIndex < 0) {
            std::string kind = "Exception";
            std::string message;
            try {
                rowSet.field(std::string_view(columnName));
            } catch (const Exception& e) {
                kind = e.kindName();
                message = e.message();
            }
            b.missingText = Format("Error retrieving column %s from collection %s with parameter %s \r\n%s: %s",
                                   columnName, FieldNameList(rowSet), b.param->name(), kind, message);
            continue;
        }
        const Field& field = rowSet.field(static_cast<size_t>(b.fieldIndex));
        if (b.param->kind() == ParamKind::Unknown) {
            b.param->setKind(kindOfAdoType(field.type));
        }
        b.hasRule = FindDefaultValue(table, field.name, b.rule);
    }
    return bindings;
}

void TMigrationManager::PumpRows(const TScript& script, RowSet& rowSet, TableRun& run) {
    const std::string& table = run.result.table;
    int rowCounter = 0;
    if (!m_transaction->active()) {
        m_transaction->start();
    }
    int commits = 0;
    std::vector<Binding> bindings = ResolveBindings(run, rowSet);
    try {
        while (!rowSet.eof()) {
            // The batch is closed before the row that would be its 1000th: 999 rows first, then 1000 each.
            if (++rowCounter == 1000) {
                if (m_transaction->active()) {
                    m_transaction->commit();
                    run.result.rowsWritten += run.uncommitted;
                    run.uncommitted = 0;
                }
                if (!m_transaction->active()) {
                    m_transaction->start();
                }
                ++commits;
                Feedback(Format("%dK records commited for %s.", commits, table));
                rowCounter = 0;
            }
            ++run.result.rowsRead;
            try {
                BindRow(bindings, rowSet);
                m_query->execute();
                ++run.uncommitted;
            } catch (const Exception& e) {
                ++run.result.rowsFailed;
                std::string report = "Executing query " + script.tag + " with text \r\n";
                appendLines(report, script.lines);
                report += "\r\n\r\nWith Recordset: \r\n" + DescribeRow(&rowSet);
                report += "\r\n\r\nProduced error \r\n" + e.message() + " (" + e.kindName() + ")";
                ReportError(report);
                m_query->unprepare();
            }
            rowSet.moveNext();
        }
        if (m_transaction->active()) {
            m_transaction->commit();
            run.result.rowsWritten += run.uncommitted;
            run.uncommitted = 0;
        }
    } catch (...) {
        run.uncommitted = 0;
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

void TMigrationManager::BindRow(const std::vector<Binding>& bindings, const RowSet& rowSet) {
    for (const Binding& b : bindings) {
        if (b.fieldIndex < 0) {
            throw Exception(b.missingText);
        }
        const Field& field = rowSet.field(static_cast<size_t>(b.fieldIndex));
        try {
            BindValue(b, field);
        } catch (const Exception& e) {
            // A value that cannot be converted (a date no target holds) names its column.
            throw Exception("Column " + field.name + ": " + e.message(), e.kindName());
        }
    }
}

void TMigrationManager::BindValue(const Binding& binding, const Field& field) {
    firebird::Param& param = *binding.param;
    const Variant& value = field.value;
    const bool booleanColumn = field.type == source::adBoolean;
    // A Boolean column is sent as one character that the target's CHAR(1) column keeps.
    auto bindBoolean = [&](bool truth) {
        if (param.kind() == ParamKind::Boolean) {
            param.setText(truth ? "1" : "0");
        } else {
            param.setText(truth ? "T" : "F");
        }
    };
    if (value.isNull()) {
        if (binding.hasRule) {
            const std::string& rule = binding.rule;
            if (param.kind() == ParamKind::Boolean || booleanColumn) {
                bindBoolean(!(rule.empty() || rule[0] == 'F' || rule[0] == 'f'));
            } else {
                param.setText(rule);
            }
        } else if (booleanColumn) {
            bindBoolean(false);
        } else {
            param.setNull();
        }
        return;
    }
    if (booleanColumn) {
        bindBoolean(value.toBool());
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
            if (scaledDecimal(value.stringValue(), mantissa, scale)) {
                param.setInt64(mantissa, scale);
            } else {
                param.setText(value.stringValue());
            }
            break;
        }
        case Variant::Kind::Double:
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

bool TMigrationManager::FindDefaultValue(const std::string& table, const std::string& columnName,
                                         std::string& value) const {
    const auto& rules = info().DefaultValues;
    if (rules.empty()) {
        return false;
    }
    const std::string keys[] = {table + "." + columnName, "*." + columnName, table + ".*", columnName};
    for (const auto& key : keys) {
        for (const auto& line : rules) {
            size_t eq = line.find('=');
            if (eq != std::string::npos && equalsIgnoreCase(std::string_view(line).substr(0, eq), key)) {
                value = line.substr(eq + 1);
                return true;
            }
        }
    }
    return false;
}

std::string TMigrationManager::DescribeRow(const RowSet* rowSet) {
    if (rowSet == nullptr) {
        return "No Recordset Assigned";
    }
    std::string text = "Values: ";
    for (size_t i = 0; i < rowSet->fieldCount(); ++i) {
        const Field& field = rowSet->field(i);
        text += field.name;
        if (isLongType(field.type)) {
            text += " [Blob]; ";
        } else if (field.value.isNull()) {
            text += " [Null]; ";
        } else {
            text += " [";
            field.value.appendText(text);
            text += "]; ";
        }
    }
    return text;
}

std::string TMigrationManager::FieldNameList(const RowSet& rowSet) {
    std::string text;
    for (size_t i = 0; i < rowSet.fieldCount(); ++i) {
        if (i > 0) {
            text += ",";
        }
        text += rowSet.field(i).name;
    }
    return text;
}

}  // namespace tessel
