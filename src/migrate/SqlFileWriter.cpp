#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/Decimal.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "migrate/ScriptText.h"
#include "migrate/SqlFileWriter.h"
#include "source/AdoTypes.h"

namespace tessel {

using source::Field;
using source::Variant;

namespace {

// Limits measured with isql-fb against embedded Firebird 3.0.11 databases (dialects 1 and 3, database
// character sets UTF8 and NONE, connections UTF8 and NONE):
// a string literal holds 16383 characters over a UTF8 connection (65535 bytes over NONE), quotes counted once;
constexpr size_t kMaxTextLiteralCharacters = 16383;
// an X'' literal holds 65535 bytes into a BLOB column (a VARCHAR ... OCTETS column takes up to its own size);
constexpr size_t kMaxBinaryLiteralBytes = 65535;
// a statement's text holds 10485760 bytes.
constexpr size_t kMaxStatementBytes = 10485760;

size_t utf8CharacterCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// The text or bytes of a long value, without a copy where the source holds them as such.
std::string_view longValueBytes(const Variant& value, std::string& scratch) {
    if (value.kind() == Variant::Kind::Text || value.kind() == Variant::Kind::Bytes) {
        return value.stringValue();
    }
    scratch = value.toText();
    return scratch;
}

// A text as a string literal that isql reads back whole: isql drops a CR that ends a line of its input, so every
// CR is spelled ASCII_CHAR(13) between literals ('a' || ASCII_CHAR(13) || '\nb').
void appendTextLiteral(std::string& out, std::string_view text) {
    size_t at = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', at)) {
        out += SqlLiteral(text.substr(at, cr - at));
        out += " || ASCII_CHAR(13) || ";
        at = cr + 1;
    }
    out += SqlLiteral(text.substr(at));
}

// A date-time as the literal its column's target type takes: a DATE column refuses a time of day, and a TIME
// column (dialect 3) a date. Fractions to the engine's 100 microseconds, after a full stop (isql refuses
// them after a colon).
void appendDateTimeLiteral(std::string& out, const source::DateTime& d, int type, bool dialect3) {
    char buf[64];
    out += '\'';
    if (type != source::adDBTime || !dialect3) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
        out += buf;
        if (type == source::adDBDate || !d.hasTime()) {
            out += '\'';
            return;
        }
        out += ' ';
    }
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour, d.minute, d.second);
    out += buf;
    if (const int units = d.microsecond / 100; units != 0) {
        std::snprintf(buf, sizeof buf, ".%04d", units);
        std::string_view fraction(buf);
        while (fraction.back() == '0') {
            fraction.remove_suffix(1);
        }
        out += fraction;
    }
    out += '\'';
}

// Dialect 1 has no exact 64-bit type: a 64-bit integer column becomes NUMERIC(18, 0) and a currency column
// NUMERIC(18, 4), both kept as doubles. isql would store a value with more than 2^53 in its digits rounded,
// without a word; the database output fails such a row, and so does the file. (A NUMERIC or DECIMAL of the
// source is a double there too from precision 10 on, which a row set does not tell.)
bool heldAsDoubleInDialect1(int type, bool dialect3) {
    return !dialect3 && (type == source::adBigInt || type == source::adCurrency);
}

// Fails the row when a number's digits (`fits` false: more than 18 of them) are more than a double keeps.
void requireExactAsDouble(bool fits, int64_t digits, const Variant& value) {
    constexpr uint64_t kExactLimit = uint64_t{1} << 53;
    const uint64_t magnitude = digits < 0 ? 0 - static_cast<uint64_t>(digits) : static_cast<uint64_t>(digits);
    if (!fits || magnitude > kExactLimit) {
        throw Exception(Format("The value %s has more digits than a dialect-1 database keeps in this column: it "
                               "holds numbers as doubles (exact to 2^53)",
                               value.toText()),
                        "EConvertError");
    }
}

// The literal of a value that is not NULL, by its column's ADO type. A long text or binary value that does not
// fit into one literal, or into the `room` bytes left in its statement, is written as NULL with a comment and
// the call returns false.
bool appendLiteral(std::string& out, const Field& field, bool dialect3, size_t room = kMaxStatementBytes) {
    using namespace source;
    const Variant& value = field.value;
    const int type = field.type;
    if (value.kind() == Variant::Kind::DateTime) {
        // A date no target holds fails the row here, not as a quoted number.
        const DateTime& d = value.dateTimeValue();
        if (type == adDate || type == adDBDate || type == adDBTime || type == adDBTimeStamp) {
            appendDateTimeLiteral(out, d, type, dialect3);
            return true;
        }
    }
    if (source::isNumericAdoType(type)) {
        const bool heldAsDouble = heldAsDoubleInDialect1(type, dialect3);
        switch (value.kind()) {
            case Variant::Kind::Decimal: {
                // A decimal wider than 18 digits would be read as a double by the engine: quoted, it reaches its
                // column (text under the extended mapping) with every digit.
                int64_t mantissa = 0;
                int scale = 0;
                const auto decimal = Decimal::parse(value.stringValue());
                const bool scaled = decimal && decimal->toScaled(mantissa, scale);
                if (decimal && heldAsDouble) {
                    requireExactAsDouble(scaled, mantissa, value);
                }
                if (!scaled) {
                    out += SqlLiteral(value.stringValue());
                    return true;
                }
                value.appendText(out);
                return true;
            }
            case Variant::Kind::Integer:
                if (heldAsDouble) {
                    requireExactAsDouble(true, value.intValue(), value);
                }
                value.appendText(out);
                return true;
            case Variant::Kind::Double:
                value.appendText(out);
                return true;
            case Variant::Kind::Boolean:
                out += value.boolValue() ? "1" : "0";
                return true;
            default:
                // Not a number after all (a source without strict types): quoted, never written as SQL.
                appendTextLiteral(out, value.toText());
                return true;
        }
    }
    switch (type) {
        case adBoolean:
            out += value.toBool() ? "'T'" : "'F'";
            return true;
        case adBinary:
        case adVarBinary:
        case adLongVarBinary: {
            std::string scratch;
            const std::string_view bytes = longValueBytes(value, scratch);
            if (bytes.size() > kMaxBinaryLiteralBytes || 2 * bytes.size() + 3 > room) {
                out += "NULL /* binary field */";
                return false;
            }
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "X'";
            for (unsigned char c : bytes) {
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
            }
            out += '\'';
            return true;
        }
        case adLongVarChar:
        case adLongVarWChar: {
            std::string scratch;
            const std::string_view text = longValueBytes(value, scratch);
            std::string literal;
            appendTextLiteral(literal, text);
            if (utf8CharacterCount(text) > kMaxTextLiteralCharacters || literal.size() > room) {
                out += "NULL /* text field */";
                return false;
            }
            out += literal;
            return true;
        }
        default:
            break;
    }
    appendTextLiteral(out, value.toText());
    return true;
}

// The INSERT statement of the current row into `row`; columns written as NULL for want of room go to
// `tooLong`. A value that cannot be written fails naming its column.
void writeInsertRow(const InsertTemplate& statement, const std::vector<std::string>& nullLiterals,
                    const source::RowSet& rowSet, bool dialect3, std::string& row, std::vector<size_t>& tooLong) {
    row.assign("\r\n");
    tooLong.clear();
    size_t at = 0;
    for (const auto& slot : statement.slots()) {
        row.append(statement.text(), at, slot.textEnd - at);
        const Field& field = rowSet.field(slot.column);
        if (field.value.isNull()) {
            row += nullLiterals[slot.column];
        } else {
            const size_t used = row.size() + statement.text().size() - slot.textEnd;
            try {
                if (!appendLiteral(row, field, dialect3, used < kMaxStatementBytes ? kMaxStatementBytes - used : 0)) {
                    tooLong.push_back(slot.column);
                }
            } catch (const Exception& e) {
                throw Exception("Column " + field.name + ": " + e.message(), e.kindName());
            }
        }
        at = slot.resumeAt;
    }
    row.append(statement.text(), at);
    row += ";\r\n";
}

}  // namespace

TSqlFileWriter::TSqlFileWriter(TRun& run, const std::string& fileName) : m_run(run), m_file(fileName) {
    writeScriptHead();
}

void TSqlFileWriter::writeScriptHead() {
    std::filesystem::path head = programFolder() / "scripthead.sql";
    std::error_code ec;
    if (!std::filesystem::exists(head, ec)) {
        return;
    }
    for (const auto& line : readLines(head)) {
        m_file.writeLine(line);
    }
    m_file.writeLine("");
}

void TSqlFileWriter::writeStatement(const std::vector<std::string>& lines) {
    // A statement with ";" of its own (a trigger body) would end early in isql: it gets another terminator.
    const bool ownTerminator = HasStatementTerminator(lines);
    if (ownTerminator) {
        m_file.writeLine("SET TERM ^ ;");
    }
    for (const auto& line : lines) {
        m_file.writeLine(line);
    }
    if (ownTerminator) {
        m_file.writeLine("^");
        m_file.writeLine("SET TERM ; ^");
    } else {
        m_file.writeLine(";");
    }
}

void TSqlFileWriter::close() {
    m_file.close();
}

void TSqlFileWriter::writeRows(const std::vector<std::string>& lines, source::RowSet& rows, TTableRun& table,
                               const TDefaultRules& rules) {
    // Settled once per table: where each column's value goes, and the literal of a NULL.
    std::vector<std::string> keys;
    std::vector<std::string> nullLiterals;
    for (size_t i = 0; i < rows.fieldCount(); ++i) {
        const Field& field = rows.field(i);
        keys.push_back(":" + m_run.info().KnownColumnName(table.sourceTable(), field.name));
        std::string rule;
        nullLiterals.push_back(rules.find(table.table(), field.name, rule) ? SqlLiteral(rule) : std::string("NULL"));
    }
    std::string text;
    AppendLines(text, lines);
    const InsertTemplate statement(text, keys);
    auto reportRow = [&](const std::string& kind, const std::string& message, std::string produced) {
        ++table.result.rowsFailed;
        TRunError entry{kind, table.table(), DescribeRow(&rows), message, "Writing rows of " + table.table()};
        entry.text += " with text \r\n" + text + "\r\n\r\nWith Recordset: \r\n" + entry.row + "\r\n\r\n" + produced;
        m_run.report(std::move(entry));
    };

    std::string row;
    std::vector<size_t> tooLong;  // columns of the current row written as NULL for want of room
    while (!rows.eof()) {
        table.beforeRow(rows);
        ++table.result.rowsRead;
        try {
            if (const std::string& error = rows.rowError(); !error.empty()) {
                throw Exception(error, "EConvertError");  // a value of the source that did not convert
            }
            writeInsertRow(statement, nullLiterals, rows, m_run.info().UseDialect3, row, tooLong);
        } catch (const Exception& e) {
            // Nothing of the row is written; the rest of the table goes on.
            reportRow(e.kindName(), e.message(), "Produced error \r\n" + e.message() + " (" + e.kindName() + ")");
            rows.moveNext();
            continue;
        }
        // The statement stays in the file with the NULL; the row is reported, so that nothing is lost unseen.
        m_file.write(row);
        if (tooLong.empty()) {
            ++table.result.rowsWritten;
        } else {
            std::string produced = "Produced error ";
            std::string message;
            for (size_t column : tooLong) {
                const Field& field = rows.field(column);
                std::string scratch;
                message += Format("\r\nValue of column %s is too long for an SQL literal (%d bytes); written as NULL",
                                  field.name, longValueBytes(field.value, scratch).size());
            }
            reportRow("Exception", message, produced + message);
        }
        rows.moveNext();
    }
    // isql keeps the rows in an open transaction, and the indexes and keys that follow cannot be made on a
    // table with uncommitted rows: each table's rows are committed, as the database output does.
    if (table.result.rowsRead > 0) {
        m_file.write("\r\nCOMMIT WORK;\r\n");
    }
}

}  // namespace tessel
