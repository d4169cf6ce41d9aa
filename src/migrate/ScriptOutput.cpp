#include <cstdio>

#include "core/Strings.h"
#include "migrate/MigrationUnit.h"
#include "migrate/ScriptText.h"

namespace tessel {

using source::Field;
using source::Variant;

namespace {

bool isNumericType(int adoType) {
    using namespace source;
    return (adoType >= adSmallInt && adoType <= adCurrency) || adoType == adDecimal ||
           (adoType >= adTinyInt && adoType <= adUnsignedBigInt) || adoType == adNumeric;
}

// The literal of a value that is not NULL, by its column's ADO type.
void appendLiteral(std::string& out, const Field& field) {
    using namespace source;
    const Variant& value = field.value;
    const int type = field.type;
    if (isNumericType(type)) {
        switch (value.kind()) {
            case Variant::Kind::Integer:
            case Variant::Kind::Decimal:
            case Variant::Kind::Double:
                value.appendText(out);
                return;
            case Variant::Kind::Boolean:
                out += value.boolValue() ? "1" : "0";
                return;
            default:
                // Not a number after all (a source without strict types): quoted, never written as SQL.
                out += SqlLiteral(value.toText());
                return;
        }
    }
    switch (type) {
        case adBoolean:
            out += value.toBool() ? "'T'" : "'F'";
            return;
        case adDBTimeStamp:
            if (value.kind() == Variant::Kind::DateTime) {
                // Milliseconds after a full stop: the engine refuses them after a colon.
                const auto& d = value.dateTimeValue();
                char buf[40];
                std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d %02d:%02d:%02d.%03d'", d.year, d.month, d.day, d.hour,
                              d.minute, d.second, d.microsecond / 1000);
                out += buf;
                return;
            }
            break;
        case adBinary:
        case adVarBinary:
        case adLongVarBinary:
            out += "NULL /* binary field */";
            return;
        case adLongVarChar:
        case adLongVarWChar:
            out += "NULL /* text field */";
            return;
        default:
            break;
    }
    out += SqlLiteral(value.toText());
}

}  // namespace

std::string TMigrationManager::LiteralValue(const std::string& table, const Field& field) const {
    if (field.value.isNull()) {
        std::string rule;
        return FindDefaultValue(table, field.name, rule) ? SqlLiteral(rule) : std::string("NULL");
    }
    std::string out;
    appendLiteral(out, field);
    return out;
}

void TMigrationManager::WriteInsertStatements(const std::string& table, const std::vector<std::string>& lines,
                                              source::RowSet& rowSet, TableRun& run) {
    // Settled once per table: where each column's value goes, and the literal of a NULL.
    std::vector<std::string> keys;
    std::vector<std::string> nullLiterals;
    for (size_t i = 0; i < rowSet.fieldCount(); ++i) {
        const Field& field = rowSet.field(i);
        keys.push_back(":" + info().MapColumnName(field.name, false));
        std::string rule;
        nullLiterals.push_back(FindDefaultValue(table, field.name, rule) ? SqlLiteral(rule) : std::string("NULL"));
    }
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    const InsertTemplate statement(text, keys);

    std::string row;
    while (!rowSet.eof()) {
        ++run.result.rowsRead;
        row.assign("\r\n");
        size_t at = 0;
        for (const auto& slot : statement.slots()) {
            row.append(statement.text(), at, slot.textEnd - at);
            const Field& field = rowSet.field(slot.column);
            if (field.value.isNull()) {
                row += nullLiterals[slot.column];
            } else {
                appendLiteral(row, field);
            }
            at = slot.resumeAt;
        }
        row.append(statement.text(), at);
        row += ";\r\n";
        m_outputFile->write(row);
        ++run.result.rowsWritten;
        rowSet.moveNext();
    }
    // isql keeps the rows in an open transaction, and the indexes and keys that follow cannot be made on a
    // table with uncommitted rows: each table's rows are committed, as the database output does.
    if (run.result.rowsWritten > 0) {
        m_outputFile->write("\r\nCOMMIT WORK;\r\n");
    }
}

}  // namespace tessel
