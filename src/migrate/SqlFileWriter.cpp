#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

#include "core/Decimal.h"
#include "core/DoubleLiteral.h"
#include "core/Format.h"
#include "core/SqlText.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "firebird/Database.h"
#include "migrate/ScriptText.h"
#include "migrate/SqlFileWriter.h"
#include "migrate/TargetColumns.h"
#include "source/AdoTypes.h"
#include "source/Routing.h"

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
// a longer value goes as a BLOB made of literals ("CAST(X'...' AS BLOB) || X'...'"), each of these many bytes;
constexpr size_t kBinaryPieceBytes = 32765;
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

// A text as a string literal that isql reads back whole: isql drops a CR that ends a line of its input, and a NUL
// ends its line there (the rest of the file would then run inside an open literal), so every CR and NUL is spelled
// ASCII_CHAR(13) or ASCII_CHAR(0) between literals ('a' || ASCII_CHAR(13) || '\nb').
void appendTextLiteral(std::string& out, std::string_view text) {
    constexpr std::string_view kSpelled("\r\0", 2);
    size_t at = 0;
    for (size_t c = text.find_first_of(kSpelled); c != std::string_view::npos; c = text.find_first_of(kSpelled, at)) {
        out += SqlLiteral(text.substr(at, c - at));
        out += text[c] == '\r' ? " || ASCII_CHAR(13) || " : " || ASCII_CHAR(0) || ";
        at = c + 1;
    }
    out += SqlLiteral(text.substr(at));
}

// A text too long for one literal as a BLOB made of literals of up to kMaxTextLiteralCharacters characters each.
void appendLongTextLiteral(std::string& out, std::string_view text) {
    if (utf8CharacterCount(text) <= kMaxTextLiteralCharacters) {
        appendTextLiteral(out, text);
        return;
    }
    out += "CAST('' AS BLOB SUB_TYPE TEXT)";
    while (!text.empty()) {
        // The piece ends after kMaxTextLiteralCharacters characters, at the start of the next one.
        size_t end = 0;
        for (size_t characters = 0; end < text.size(); ++end) {
            if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == kMaxTextLiteralCharacters) {
                break;
            }
        }
        out += " || ";
        appendTextLiteral(out, text.substr(0, end));
        text.remove_prefix(end);
    }
}

void appendHex(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "X'";
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    out += '\'';
}

// Bytes as one X'' literal, or beyond its limit as a BLOB made of such literals.
void appendBinaryLiteral(std::string& out, std::string_view bytes) {
    if (bytes.size() <= kMaxBinaryLiteralBytes) {
        appendHex(out, bytes);
        return;
    }
    out += "CAST(";
    appendHex(out, bytes.substr(0, kBinaryPieceBytes));
    out += " AS BLOB)";
    for (size_t at = kBinaryPieceBytes; at < bytes.size(); at += kBinaryPieceBytes) {
        out += " || ";
        appendHex(out, bytes.substr(at, kBinaryPieceBytes));
    }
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

bool exactAsDouble(int64_t value) {
    constexpr int64_t kExactLimit = int64_t{1} << 53;
    return value <= kExactLimit && value >= -kExactLimit;
}

// A failure whose message names its column already, in the words of the database output.
struct ColumnValueError : Exception {
    using Exception::Exception;
};

// Fails the row when a number's digits (`fits` false: more than 18 of them) are more than a double keeps, with
// the database output's message.
void requireExactAsDouble(bool fits, int64_t digits, const Variant& value, std::string_view column) {
    if (!fits || !exactAsDouble(digits)) {
        throw ColumnValueError(Format("The value %s of column %s has more digits than the column keeps: it holds "
                                      "numbers as doubles (exact to 2^53)",
                                      value.toText(), std::string(column)),
                               "EConvertError");
    }
}

// The literal of a value that is not NULL, by its column's ADO type. A long text or binary value that does not
// fit into one literal, or into the `room` bytes left in its statement, is written as NULL with a comment and
// the call returns false.
bool appendLiteral(std::string& out, const Field& field, std::string_view column, bool dialect3,
                   size_t room = kMaxStatementBytes) {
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
                // column (text under the extended mapping) with every digit, as the database output's text does.
                int64_t mantissa = 0;
                int scale = 0;
                const auto decimal = Decimal::parse(value.stringValue());
                const bool scaled = decimal && decimal->toScaled(mantissa, scale);
                if (decimal && heldAsDouble) {
                    requireExactAsDouble(scaled, mantissa, value, column);
                }
                if (!scaled || (!dialect3 && !exactAsDouble(mantissa))) {
                    // Dialect 1 reads every literal with a fraction as a double: digits a double cannot keep go
                    // quoted, for the engine to convert to the column's own type.
                    out += SqlLiteral(value.stringValue());
                    return true;
                }
                // The digits and scale the database output binds, so that dialect 1 divides the same mantissa
                // by the same power of ten.
                const uint64_t magnitude =
                    mantissa < 0 ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
                Decimal::appendScaled(out, mantissa < 0, magnitude, scale, false);
                return true;
            }
            case Variant::Kind::Integer:
                if (heldAsDouble) {
                    requireExactAsDouble(true, value.intValue(), value, column);
                }
                if (!dialect3 && !exactAsDouble(value.intValue())) {
                    out += SqlLiteral(value.toText());  // as above
                    return true;
                }
                value.appendText(out);
                return true;
            case Variant::Kind::Double:
                RequireFiniteDouble(value.doubleValue());
                AppendExactDouble(out, value.doubleValue());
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
            std::string literal;
            appendBinaryLiteral(literal, bytes);
            if (literal.size() > room) {
                out += "NULL /* binary field */";
                return false;
            }
            out += literal;
            return true;
        }
        case adLongVarChar:
        case adLongVarWChar: {
            std::string scratch;
            const std::string_view text = longValueBytes(value, scratch);
            std::string literal;
            appendLongTextLiteral(literal, text);
            if (literal.size() > room) {
                out += "NULL /* text field */";
                return false;
            }
            out += literal;
            return true;
        }
        default:
            break;
    }
    // A text of a short type: no column of that type that takes more than one literal holds is made here.
    std::string scratch;
    const std::string_view text = longValueBytes(value, scratch);
    if (utf8CharacterCount(text) > kMaxTextLiteralCharacters) {
        out += "NULL /* text field */";
        return false;
    }
    appendTextLiteral(out, text);
    return true;
}

// The INSERT statement of the current row into `row`; columns too long for a literal or its room go to
// `tooLong`. A value that cannot be written, or that its column would not take as it is, fails naming its column.
void writeInsertRow(const InsertTemplate& statement, const std::vector<std::string>& nullLiterals,
                    const std::vector<SlotCheck>& checks, const source::RowSet& rowSet, bool dialect3, std::string& row,
                    std::vector<size_t>& tooLong) {
    row.assign("\r\n");
    tooLong.clear();
    size_t at = 0;
    for (size_t s = 0; s < statement.slots().size(); ++s) {
        const auto& slot = statement.slots()[s];
        row.append(statement.text(), at, slot.textEnd - at);
        const Field& field = rowSet.field(slot.column);
        if (field.value.isNull()) {
            row += nullLiterals[slot.column];
        } else {
            if (const SlotCheck& check = checks[s]; check.type) {
                RequireValueFits(field.value, *check.type, check.name);
            }
            const size_t used = row.size() + statement.text().size() - slot.textEnd;
            try {
                if (!appendLiteral(row, field, statement.name(slot), dialect3,
                                   used < kMaxStatementBytes ? kMaxStatementBytes - used : 0)) {
                    tooLong.push_back(slot.column);
                }
            } catch (const ColumnValueError&) {
                throw;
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

bool AppendValueLiteral(std::string& out, const source::Field& field, std::string_view column, bool dialect3) {
    return appendLiteral(out, field, column, dialect3);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    std::error_code ea;
    std::error_code eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

void RefuseOutputOver(const TConvertInfo& info, const std::filesystem::path& file, std::string_view what) {
    if (info.OutputType != otText || info.OutputFileName == kStandardOutputName || file.empty()) {
        return;
    }
    if (SameFile(info.OutputFileName, file)) {
        throw Exception(Format("The SQL file %s is %s %s: it is never written over", info.OutputFileName,
                               std::string(what), file.string()));
    }
}

namespace {

// The files and folder a source reads: its database file, or the folder of its text files.
void refuseSourceFiles(const TConvertInfo& info, const std::string& output) {
    if (output == kStandardOutputName) {
        return;
    }
    source::Route route;
    try {
        route = source::routeConnection(info.SourceConnectionString);
    } catch (const Exception&) {
        return;  // the source's own failure comes when it is opened, with its own message
    }
    switch (route.backend) {
        case source::Backend::Jet:
            RefuseOutputOver(info, route.target, "the source database");
            return;
        case source::Backend::Text: {
            // Each file of the folder is a table: the output may not stand among them.
            std::string folder = route.text.value("DBQ");
            if (folder.empty()) {
                folder = route.text.value("DefaultDir");
            }
            if (!folder.empty() && SameFile(std::filesystem::path(output).parent_path().empty()
                                                ? "."
                                                : std::filesystem::path(output).parent_path(),
                                            folder)) {
                throw Exception(
                    Format("The SQL file %s is in the folder of the source's text files %s: it would be "
                           "read as a table",
                           output, folder));
            }
            return;
        }
        default:
            // SQLite, through its native backend or an ODBC driver, names its file as "Database".
            if (auto file = route.text.get("Database"); file && !file->empty()) {
                std::error_code ec;
                if (std::filesystem::is_regular_file(*file, ec)) {
                    RefuseOutputOver(info, *file, "the source database");
                }
            }
            return;
    }
}

}  // namespace

void TSqlOutput::Closer::operator()(std::FILE* f) const {
    std::fclose(f);
}

TSqlOutput::TSqlOutput(const std::filesystem::path& path, bool replace) : m_path(path), m_replace(replace) {
    if (path == kStandardOutputName) {
        m_standardOutput = true;
        return;
    }
    if (path.empty()) {
        throw Exception("No SQL file is named (OutputFileName)");
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            throw Exception(Format("The SQL file %s is a symbolic link: it is not written through", path.string()));
        }
        if (!S_ISREG(st.st_mode)) {
            throw Exception(Format("The SQL file %s exists and is no regular file", path.string()));
        }
        if (!replace) {
            throw Exception(
                Format("The SQL file %s exists already: run with --replace (DeleteExisting=True) to "
                       "replace it",
                       path.string()));
        }
    }
    // A fresh name beside the output, so that the rename at the end stays on one file system.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.partial", static_cast<unsigned>(random()));
        std::filesystem::path temporary = folder / ("." + path.filename().string() + suffix);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            fail("create", errno);
        }
        m_temporary = std::move(temporary);
        m_file.reset(::fdopen(fd, "wb"));
        if (!m_file) {
            const int error = errno;
            ::close(fd);
            discard();
            fail("create", error);
        }
        return;
    }
    fail("create", EEXIST);
}

TSqlOutput::~TSqlOutput() {
    discard();
}

void TSqlOutput::fail(const char* what, int error) {
    discard();
    m_failure = Format("Cannot %s the SQL file %s: %s", what, m_path.string(), std::strerror(error));
    throw Exception(m_failure);
}

void TSqlOutput::discard() noexcept {
    m_file.reset();
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

void TSqlOutput::write(std::string_view text) {
    if (text.empty()) {
        return;
    }
    std::FILE* f = m_standardOutput ? stdout : m_file.get();
    if (f == nullptr) {
        throw Exception(m_failure.empty() ? Format("The SQL file %s is closed", m_path.string()) : m_failure);
    }
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        fail("write", errno);
    }
}

void TSqlOutput::commit() {
    if (m_standardOutput) {
        if (std::fflush(stdout) != 0) {
            fail("write", errno);
        }
        return;
    }
    if (!m_file) {
        // A write failed on the way (its table reported it): the run fails, and there is no file.
        if (!m_failure.empty()) {
            throw Exception(m_failure + "; no SQL file is written");
        }
        return;
    }
    if (std::fflush(m_file.get()) != 0 || ::fsync(::fileno(m_file.get())) != 0) {
        fail("write", errno);
    }
    if (std::fclose(m_file.release()) != 0) {
        fail("write", errno);
    }
    // rename() puts the file in place of a name, never through a symbolic link standing there; without
    // replacing, a file that appeared meanwhile stays as it is.
    const int renamed = m_replace
                            ? std::rename(m_temporary.c_str(), m_path.c_str())
                            : ::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        fail("complete", errno);
    }
    m_temporary.clear();
}

std::string BlockTerminator(std::string_view text) {
    std::string terminator = "^";
    while (text.find(terminator) != std::string_view::npos) {
        terminator += '^';
    }
    return terminator;
}

TSqlFileWriter::TSqlFileWriter(TRun& run, const std::string& fileName, const std::string& charSet)
    : m_run(run),
      m_file((refuseSourceFiles(run.info(), fileName), fileName), run.info().DeleteExisting),
      m_columns(run.info().UseDialect3) {
    writeHead(charSet);
}

void TSqlFileWriter::writeLine(std::string_view line) {
    m_file.write(line);
    m_file.write("\r\n");
}

void TSqlFileWriter::writeHead(const std::string& charSet) {
    const TConvertInfo& info = m_run.info();
    if (info.CreateDatabase) {
        if (trim(info.IBFileName).empty()) {
            throw Exception(
                "The SQL file is to create the target database, but no target database path is set "
                "(IBFileName)");
        }
        // No user or password here: isql takes them from its -user and -password options or from ISC_USER and
        // ISC_PASSWORD, so the file never holds a password.
        writeLine("-- Makes the target database; isql connects with the user of its -user and -password options");
        writeLine("-- or of ISC_USER and ISC_PASSWORD.");
        writeLine(info.UseDialect3 ? "SET SQL DIALECT 3;" : "SET SQL DIALECT 1;");
        writeLine(std::string("SET NAMES ") + firebird::kConnectionCharSet + ";");
        writeLine("CREATE DATABASE " + SqlLiteral(info.IBFileName) + " PAGE_SIZE 4096 DEFAULT CHARACTER SET " +
                  charSet + ";");
        writeLine("");
    }
    std::filesystem::path head = programFolder() / "scripthead.sql";
    std::error_code ec;
    if (!std::filesystem::exists(head, ec)) {
        return;
    }
    for (const auto& line : readLines(head)) {
        writeLine(line);
    }
    writeLine("");
}

void TSqlFileWriter::writeStatement(const std::vector<std::string>& lines) {
    std::string text;
    AppendLines(text, lines);
    // A statement that ends inside a quoted text or a comment would take what follows it in the file into
    // that text, and the file's later data for statements.
    if (!sqlTail(text).endsInCode) {
        throw Exception("The statement ends inside a quoted text, quoted name or comment; it is not written",
                        "EConvertError");
    }
    m_columns.noteStatement(text);
    // A statement with ";" of its own (a trigger body) would end early in isql: it gets another terminator.
    if (!HasStatementTerminator(lines)) {
        m_file.write(text);
        writeLine(";");
        return;
    }
    const std::string terminator = BlockTerminator(text);
    writeLine("SET TERM " + terminator + " ;");
    m_file.write(text);
    writeLine(terminator);
    writeLine("SET TERM ; " + terminator);
}

std::vector<SlotCheck> TSqlFileWriter::slotChecks(const InsertTemplate& statement, std::string_view text,
                                                  const TTableRun& table) {
    std::vector<SlotCheck> checks(statement.slots().size());
    std::vector<std::string_view> names;
    for (size_t s = 0; s < checks.size(); ++s) {
        names.push_back(statement.name(statement.slots()[s]));
        // The database output names a parameter as the engine reads it: a quoted name without its quotes.
        const std::string_view name = names.back();
        checks[s].name = name.size() >= 2 && name.front() == '"' ? NormalName(name) : std::string(name);
    }
    try {
        auto types = m_columns.parameterTypes(text, names);
        for (size_t s = 0; s < checks.size(); ++s) {
            checks[s].type = std::move(types[s]);
        }
    } catch (const Exception& e) {
        // Nothing is guessed: the rows go as they are, and the run says that the file did not check them.
        m_run.feedback(
            Format("Note: the SQL file does not check the values of table %s against its columns (%s); "
                   "a value its column refuses fails only when the file is loaded",
                   table.table(), e.message()));
    }
    return checks;
}

void TSqlFileWriter::close() {
    m_file.commit();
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
    // The statement goes into the file once per row: a ";" or an open quote of its own would let its rows' text
    // run as statements of their own.
    if (HasStatementTerminator(lines) || !sqlTail(text).endsInCode) {
        throw Exception(
            "The pump statement holds a \";\" of its own or ends inside a quoted text or comment; its "
            "rows are not written");
    }
    const InsertTemplate statement(text, keys);
    const std::vector<SlotCheck> checks = slotChecks(statement, text, table);
    auto reportRow = [&](const std::string& kind, const std::string& message, std::string produced) {
        ++table.result.rowsFailed;
        TRunError entry{kind, table.table(), DescribeRow(&rows), message, "Writing rows of " + table.table()};
        entry.text += " with text \r\n" + text + "\r\n\r\nWith Recordset: \r\n" + entry.row + "\r\n\r\n" + produced;
        entry.text += m_run.reject(table.table(), table.sourceTable(), lines, rows, message);
        m_run.report(std::move(entry));
    };

    std::string row;
    std::vector<size_t> tooLong;  // columns of the current row too long for a literal
    while (!rows.eof()) {
        table.beforeRow(rows);
        ++table.result.rowsRead;
        try {
            if (const std::string& error = rows.rowError(); !error.empty()) {
                throw Exception(error, "EConvertError");  // a value of the source that did not convert
            }
            writeInsertRow(statement, nullLiterals, checks, rows, m_run.info().UseDialect3, row, tooLong);
        } catch (const Exception& e) {
            // Nothing of the row is written; the rest of the table goes on.
            reportRow(e.kindName(), e.message(), "Produced error \r\n" + e.message() + " (" + e.kindName() + ")");
            rows.moveNext();
            continue;
        }
        if (!tooLong.empty()) {
            // A row the file cannot hold whole is not written: counted and reported as failed.
            std::string message;
            for (size_t column : tooLong) {
                const Field& field = rows.field(column);
                std::string scratch;
                message += Format(
                    "%sValue of column %s is too long for an SQL literal (%d bytes); the row is not "
                    "written",
                    message.empty() ? "" : "\r\n", field.name, longValueBytes(field.value, scratch).size());
            }
            reportRow("EConvertError", message, "Produced error \r\n" + message + " (EConvertError)");
            rows.moveNext();
            continue;
        }
        m_file.write(row);
        ++table.result.rowsWritten;
        rows.moveNext();
    }
    // isql keeps the rows in an open transaction, and the indexes and keys that follow cannot be made on a
    // table with uncommitted rows: each table's rows are committed, as the database output does.
    if (table.result.rowsRead > 0) {
        m_file.write("\r\nCOMMIT WORK;\r\n");
    }
}

}  // namespace tessel
