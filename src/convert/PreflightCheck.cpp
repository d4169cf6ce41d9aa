/*
 * Checks a migration's scripts, and the source itself where its catalog is open, for what would
 * make the run fail or lose data, and gathers the findings into a report that prints as text or
 * JSON. CheckBeforeRun builds a Checker, which parses the scripts into a schema and links each
 * table a pump script fills to its source table. It then checks rows, column types, index keys and
 * the character set, and last compares the source's columns with their target columns, optionally
 * scanning the stored values. Findings carry a severity and end up with errors first; notes record
 * what could not be checked.
 */
#include "convert/PreflightCheck.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "convert/ColumnTypes.h"
#include "convert/ScriptSchema.h"
#include "convert/TargetLimits.h"
#include "core/Format.h"
#include "core/Json.h"
#include "core/Strings.h"
#include "source/Routing.h"

namespace tessel {

namespace {

using Severity = PreflightFinding::Severity;
using Kind = TargetType::Kind;

// True for the source's ADO string types only; the declared-size check and the length scan apply
// only to columns of these types.
bool isSourceText(int adoType) {
    switch (adoType) {
        case source::adBSTR:
        case source::adChar:
        case source::adWChar:
        case source::adVarChar:
        case source::adVarWChar:
            return true;
        default:
            return false;
    }
}

// The function that counts a text's characters in the source's own SQL; empty where the source runs no such
// query (a Jet file and a text folder read single tables only; another ODBC source has no one spelling).
// The source table a pump script reads: its tag is "PUMP: (" + the source name + ")".
std::optional<std::string> pumpSource(const std::string& tag) {
    // Matching the prefix ignores letter case, and the tag must end with ")". For example, "pump:
    // (Orders)" gives "Orders", while "PUMP: Orders" gives nothing.
    constexpr std::string_view kPrefix = "PUMP: (";
    if (!startsWithIgnoreCase(tag, kPrefix) || tag.size() <= kPrefix.size() || tag.back() != ')') {
        return std::nullopt;
    }
    return tag.substr(kPrefix.size(), tag.size() - kPrefix.size() - 1);
}

// Chooses by the backend the connection text routes to. Text that cannot be routed throws inside
// the call and gives an empty name, so the scan is skipped rather than failing the check.
std::string lengthFunction(const std::string& connectionText) {
    try {
        switch (source::routeConnection(connectionText).backend) {
            case source::Backend::Sqlite:
                return "LENGTH";
            case source::Backend::Postgres:
            case source::Backend::MariaDb:
                return "CHAR_LENGTH";
            case source::Backend::SqlServer:
                return "LEN";
            default:
                return {};
        }
    } catch (const std::exception&) {
        return {};
    }
}

// The range of an exact target type: its largest magnitude; nothing for types the scan does not compare.
std::optional<double> largestValue(const TargetType& type, bool dialect3) {
    // Numeric and decimal give 10^(precision - scale). For example, NUMERIC(9,2) gives 10^7, so
    // any magnitude of 10,000,000 or more is out of range. Integer kinds give their positive
    // maximum; scanColumn lets the negative side reach one further.
    switch (type.kind) {
        case Kind::SmallInt:
            return 32767.0;
        case Kind::Integer:
            return 2147483647.0;
        case Kind::BigInt:
            return 9223372036854775807.0;
        case Kind::Numeric:
        case Kind::Decimal:
            if (type.precision > 9 && !dialect3) {
                return std::nullopt;  // a double: the range is not the limit, the digits are
            }
            return std::pow(10.0, type.precision - type.scale);
        default:
            return std::nullopt;
    }
}

// One check over one TConvertInfo. It holds references to the info and options, so it lives only
// for the single CheckBeforeRun call that builds it. run moves the report out, so it is called
// once.
class Checker {
  public:
    Checker(const TConvertInfo& info, source::Catalog* catalog, const PreflightOptions& options)
        : m_info(info),
          m_catalog(catalog),
          m_options(options),
          m_schema(readScriptSchema(info.Scripts())),
          m_charSet(databaseCharSet(info.CharSet)),
          m_dialect3(info.UseDialect3) {}

    // The pump links must be built first: the shown names of every finding and the whole source
    // check look up m_sourceOf.
    PreflightReport run() {
        mapSourceTables();
        feedback("Checking tables and rows...");
        for (const auto& table : m_schema.tables) {
            checkTable(table);
        }
        feedback("Checking indexes and keys...");
        for (const auto& index : m_schema.indexes) {
            checkIndex(index);
        }
        checkCharSet();
        if (m_catalog != nullptr) {
            checkSource();
        }
        // What will fail first: those are the findings that must be dealt with.
        std::stable_partition(m_report.findings.begin(), m_report.findings.end(),
                              [](const PreflightFinding& f) { return f.severity == Severity::Error; });
        // stable_partition keeps the order in which findings were added within errors and within
        // warnings.
        return std::move(m_report);
    }

  private:
    // Progress text only, through the optional callback; nothing happens when the callback is
    // empty.
    void feedback(const std::string& text) const {
        if (m_options.onFeedback) {
            m_options.onFeedback(text);
        }
    }

    // Findings are kept in the order they are added; run regroups them by severity at the end.
    void add(Severity severity, std::string table, std::string column, std::string what, std::string suggestion) {
        m_report.findings.push_back(
            {severity, std::move(table), std::move(column), std::move(what), std::move(suggestion)});
    }

    // The source table of every target table a pump fills.
    void mapSourceTables() {
        // The target name comes from the name map; the loop then finds the schema table with that
        // name.
        for (const auto& script : m_info.Scripts()) {
            const auto source = pumpSource(script.tag);
            if (!source) {
                continue;
            }
            const std::string target = m_info.KnownTableName(*source);
            for (const auto& table : m_schema.tables) {
                // A quoted table name must match the map's spelling exactly, while an unquoted one
                // matches in any letter case, as the target reads it. Only the first matching
                // table is linked.
                if (table.name.text == target || (!table.name.quoted && equalsIgnoreCase(table.name.text, target))) {
                    m_sourceOf[table.name.key()] = *source;
                    break;
                }
            }
        }
    }

    // Empty for a table no pump script fills, for example one the scripts create but fill some
    // other way.
    std::string sourceTableOf(const TargetName& table) const {
        auto it = m_sourceOf.find(table.key());
        return it == m_sourceOf.end() ? std::string() : it->second;
    }
    // Findings name a pumped table by its source name, for example "Order Lines" rather than
    // ORDER_LINES, and other tables by their target text.
    std::string shownTable(const TargetName& table) const {
        const std::string source = sourceTableOf(table);
        return source.empty() ? table.text : source;
    }
    // For a pumped table, the source column is found back through the name map from the target
    // column's text.
    std::string shownColumn(const TargetName& table, const TargetName& column) const {
        const std::string source = sourceTableOf(table);
        return source.empty() ? column.text : m_info.SourceColumnName(source, column.text);
    }

    // Columns whose type the schema reader could not parse are left out of both the type checks
    // and the row-size sum, so the row size may be underestimated.
    void checkTable(const SchemaTable& table) {
        std::vector<TargetType> stored;
        stored.reserve(table.columns.size());
        for (const auto& column : table.columns) {
            if (!column.type) {
                continue;
            }
            const TargetType& type = *column.type;
            stored.push_back(type);
            checkColumnType(table, column, type);
        }
        // The sum of the stored sizes of all typed columns, in the database character set and
        // dialect, compared with the engine's row limit.
        const int64_t bytes = recordBytes(stored, m_charSet, m_dialect3);
        if (bytes > kMaxRecordBytes) {
            add(Severity::Error, shownTable(table.name), "",
                Format("a row of table %s takes up to %d bytes in %s; the engine's rows hold at most %d bytes, so "
                       "the table cannot be created",
                       table.name.text, bytes, m_charSet, kMaxRecordBytes),
                "make its widest text columns BLOB SUB_TYPE TEXT in the script " + table.scriptTag +
                    " (a BLOB takes 8 bytes of the row), or choose a character set of fewer bytes a character "
                    "(--set CharSet=...)");
        }
    }

    void checkColumnType(const SchemaTable& table, const SchemaColumn& column, const TargetType& type) {
        const std::string shown = shownColumn(table.name, column.name);
        if (type.isText()) {
            // A VARCHAR's stored size includes its 2-byte length prefix, which is taken off so the
            // declared bytes are compared with the VARCHAR limit; CHAR uses its own limit.
            const int64_t bytes = storedSize(type, m_charSet, m_dialect3).bytes - (type.kind == Kind::VarChar ? 2 : 0);
            const int64_t limit = type.kind == Kind::VarChar ? kMaxVarcharBytes : kMaxCharBytes;
            if (bytes > limit) {
                add(Severity::Error, shownTable(table.name), shown,
                    Format("%s takes %d bytes in %s; the engine's limit is %d bytes, so the table cannot be created",
                           column.typeText, bytes, type.charSet.empty() ? m_charSet : type.charSet, limit),
                    "make the column BLOB SUB_TYPE TEXT in the script " + table.scriptTag);
            }
        }
        // A precision outside 1 to the engine's maximum is an error. The suggestion depends on
        // whether the extended mapping, which can map wide decimals to text, was already on.
        if ((type.kind == Kind::Numeric || type.kind == Kind::Decimal) &&
            (type.precision < 1 || type.precision > kMaxNumericPrecision)) {
            add(Severity::Error, shownTable(table.name), shown,
                Format("%s has a precision the engine does not have (1 to %d digits), so the table cannot be "
                       "created",
                       column.typeText, kMaxNumericPrecision),
                m_info.ExtendedMapping ? "edit the type in the script " + table.scriptTag
                                       : "generate the scripts again with --set ExtendedMapping=True, which keeps such "
                                         "decimals exactly, as text");
        }
        // Precisions above the maximum are already errors above, so this warning covers only
        // precisions from 10 to the maximum in dialect 1.
        if (!m_dialect3 && (type.kind == Kind::Numeric || type.kind == Kind::Decimal) && type.precision > 9 &&
            type.precision <= kMaxNumericPrecision) {
            add(Severity::Warning, shownTable(table.name), shown,
                Format("%s is stored as a double in dialect 1, exact to about 15 significant digits: a 64-bit "
                       "integer beyond 2^53, or an amount of more digits, is rounded",
                       column.typeText),
                "generate the scripts again with --set UseDialect3=True, which keeps them exact");
        }
    }

    // Indexes are looked up by the key of their table name; a table the scripts do not create is
    // skipped.
    void checkIndex(const SchemaIndex& index) {
        const SchemaTable* table = m_schema.table(index.table.key());
        if (table == nullptr) {
            return;  // a table the scripts do not create (an existing target's)
        }
        std::vector<int64_t> segments;
        std::vector<std::string> names;
        // Cleared by any column that is missing, untyped or has no key segment size. The total key
        // size is then not checked, since it would miss segments.
        bool known = true;
        for (const auto& name : index.columns) {
            const SchemaColumn* column = table->column(name.key());
            names.push_back(name.text);
            if (column == nullptr || !column->type) {
                known = false;
                continue;
            }
            // A type that yields no key segment size is reported as a BLOB, with one error for
            // each such column of the index.
            const auto bytes = keySegmentBytes(*column->type, m_charSet, m_dialect3);
            if (!bytes) {
                add(Severity::Error, shownTable(table->name), shownColumn(table->name, name),
                    Format("the %s of table %s is over the BLOB column %s: the engine cannot index a BLOB, so "
                           "the %s fails after the rows are loaded",
                           index.description(), table->name.text, name.text,
                           index.kind == SchemaIndex::Kind::Index ? "index" : "key"),
                    Format("give %s a VARCHAR of at most %d characters in the script %s (the widest %s key), or "
                           "clear the script %s",
                           name.text, maxKeyCharacters(m_charSet), table->scriptTag, m_charSet, index.scriptTag));
                known = false;
                continue;
            }
            segments.push_back(*bytes);
        }
        if (!known || segments.empty()) {
            return;
        }
        // indexKeyBytes combines the segment sizes into the full key size, which is compared with
        // the limit for the target's page size.
        const int64_t bytes = indexKeyBytes(segments);
        if (bytes > kMaxIndexKeyBytes) {
            // The column field holds the shown column for a single-column index, and the joined
            // target column names otherwise.
            add(Severity::Error, shownTable(table->name),
                index.columns.size() == 1 ? shownColumn(table->name, index.columns[0]) : join(names, ", "),
                Format("the %s of table %s over (%s) needs keys of up to %d bytes in %s; the engine's limit for "
                       "its %d-byte pages is %d bytes",
                       index.description(), table->name.text, join(names, ", "), bytes, m_charSet, kTargetPageSize,
                       kMaxIndexKeyBytes),
                Format("shorten the columns in the script %s (one %s column holds at most %d characters in a "
                       "key), or clear the script %s",
                       table->scriptTag, m_charSet, maxKeyCharacters(m_charSet), index.scriptTag));
        }
    }

    // Only text columns and text BLOBs without their own character set follow the database's, so
    // only they can raise this one finding for the whole database. Its table and column are empty.
    void checkCharSet() {
        bool text = false;
        for (const auto& table : m_schema.tables) {
            for (const auto& column : table.columns) {
                text = text || (column.type && (column.type->isText() || column.type->textBlob) &&
                                column.type->charSet.empty());
            }
        }
        // UTF8 holds every character, so it raises nothing.
        if (!text || m_charSet == "UTF8") {
            return;
        }
        std::string what;
        if (m_charSet == "NONE" || m_charSet == "OCTETS") {
            what = "the target's character set " + m_charSet +
                   " keeps the source's UTF-8 bytes unconverted, and CHAR and VARCHAR lengths count bytes: a "
                   "value with characters beyond ASCII takes more room than its length and may fail its row";
        } else if (m_charSet == "UNICODE_FSS") {
            what =
                "the target's character set UNICODE_FSS holds no characters beyond U+FFFF (emoji, rarer CJK): "
                "a row holding one fails";
        } else {
            what = "the target's character set " + m_charSet +
                   " holds only its own characters: a source text with any other (the source's text is Unicode) "
                   "fails its row";
        }
        add(Severity::Warning, "", "", what, "--set CharSet=UTF8 (or leave CharSet empty) holds every character");
    }

    // A linear search with an exact, case-sensitive name compare, as the pump tag spells the
    // source name.
    const source::Table* catalogTable(const std::string& name) const {
        for (size_t i = 0; i < m_catalog->tableCount(); ++i) {
            if (m_catalog->table(i).name() == name) {
                return &m_catalog->table(i);
            }
        }
        return nullptr;
    }

    // Works only from pump scripts: each names one source table, whose columns are compared with
    // the target table that mapSourceTables linked to it.
    void checkSource() {
        const ColumnTypeOptions typeOptions{m_info.UseDialect3, m_info.CreateGUIDDomain, m_info.ExtendedMapping};
        // The length function is only looked up when scanning. An empty name while scanning means
        // this source cannot be scanned, which is noted once for the whole check.
        const std::string lengthOf = m_options.scan ? lengthFunction(m_info.SourceConnectionString) : "";
        if (m_options.scan && lengthOf.empty()) {
            m_report.notes.push_back(
                "--scan: this source runs no aggregate queries (a Jet file, a text folder or another ODBC source "
                "reads whole tables only): the values were not scanned, only the declared sizes checked");
        }
        for (const auto& script : m_info.Scripts()) {
            const auto pumped = pumpSource(script.tag);
            if (!pumped) {
                continue;
            }
            const std::string& sourceName = *pumped;
            const source::Table* table = catalogTable(sourceName);
            if (table == nullptr) {
                add(Severity::Error, sourceName, "", "the source has no table " + sourceName + " to read",
                    "generate the scripts again (tessel-cli generate), or clear the script " + script.tag);
                continue;
            }
            const std::string target = m_info.KnownTableName(sourceName);
            // A table or column renamed only in letter case raises no finding; any other change to
            // the name is reported.
            if (target != sourceName && !equalsIgnoreCase(target, sourceName)) {
                nameFinding(sourceName, "", sourceName, target);
            }
            const SchemaTable* schemaTable = nullptr;
            // There is no break, so if two schema tables link to the same source table, the last
            // one is used.
            for (const auto& t : m_schema.tables) {
                if (m_sourceOf.count(t.name.key()) != 0 && m_sourceOf.at(t.name.key()) == sourceName) {
                    schemaTable = &t;
                }
            }
            std::vector<source::Column> columns;
            // A table whose columns cannot be read becomes a note, and the check goes on with the
            // next table.
            try {
                columns = table->columns();
            } catch (const std::exception& e) {
                m_report.notes.push_back("the columns of " + sourceName + " cannot be read: " + e.what());
                continue;
            }
            feedback("Checking the columns of " + sourceName + "...");
            for (const auto& column : columns) {
                const std::string targetColumn = m_info.KnownColumnParamName(sourceName, column.name);
                if (targetColumn != column.name && !equalsIgnoreCase(targetColumn, column.name)) {
                    nameFinding(sourceName, column.name, column.name, targetColumn);
                }
                // A positive width means the type mapping turns this numeric column into
                // VARCHAR(width) text.
                if (const int width = DecimalTextWidth(column, typeOptions); width > 0) {
                    add(Severity::Warning, sourceName, column.name,
                        Format("%s becomes text (VARCHAR(%d)): the target's exact numbers hold 18 digits; the "
                               "values stay exact but sort and compare as text",
                               DataTypeName(column.type), width),
                        "keep it, or make it NUMERIC(18, s) in the TABLE script where no value has more digits "
                        "(--scan tells the range)");
                }
                if (!m_dialect3 && column.type == source::adDBTime) {
                    add(Severity::Warning, sourceName, column.name,
                        "a time of day becomes a DATE in dialect 1, which holds a date and a time: the values "
                        "get the date 1899-12-30",
                        "generate the scripts again with --set UseDialect3=True, which gives it a TIME column");
                }
                // The checks above need only the source column; the size checks below also need
                // the target column from the scripts.
                if (schemaTable == nullptr) {
                    continue;
                }
                // The column is first looked up with the table's quoting, then by its name in
                // capitals, which covers an unquoted column in a quoted table.
                const SchemaColumn* target =
                    schemaTable->column(TargetName{targetColumn, schemaTable->name.quoted}.key());
                if (target == nullptr) {
                    target = schemaTable->column(toUpperAscii(targetColumn));
                }
                if (target == nullptr || !target->type) {
                    continue;
                }
                checkDeclaredSize(sourceName, column, *target, *schemaTable);
                if (m_options.scan && !lengthOf.empty()) {
                    scanColumn(sourceName, column, *target, *schemaTable, lengthOf);
                }
            }
        }
    }

    void nameFinding(const std::string& table, const std::string& column, const std::string& from,
                     const std::string& to) {
        // A name over 31 bytes is reported as cut; for example, a 40-byte source name gets the
        // "cut" text even if the map changed it in other ways too.
        const bool cut = from.size() > TUniqueNames::kMaxBytes;
        add(Severity::Warning, table, column,
            Format("%s name %s -> %s (%s)", column.empty() ? "table" : "column", from, to,
                   cut ? "cut to the target's 31 bytes" : "renamed by the name map"),
            cut ? "keep the new name, or shorten the name in the source"
                : "keep the new name, or generate the scripts again with --set MapMethods=[mmUseQuoted] --set "
                  "UseDialect3=True to keep the source's spelling");
    }

    void checkDeclaredSize(const std::string& table, const source::Column& column, const SchemaColumn& target,
                           const SchemaTable& schemaTable) {
        // Compares only a text source column with a declared positive size against a text target
        // column.
        if (!isSourceText(column.type) || column.definedSize <= 0 || !target.type->isText()) {
            return;
        }
        // Both lengths are compared as character counts; the declared size is a limit, not a
        // measured value.
        if (column.definedSize > target.type->length) {
            add(Severity::Warning, table, column.name,
                Format("the source declares up to %d characters; the target's %s holds %d: a longer value fails "
                       "its row",
                       column.definedSize, target.typeText, target.type->length),
                Format("widen %s in the script %s, or run the check with --scan to see the longest value",
                       target.name.text, schemaTable.scriptTag));
        }
    }

    // Runs MAX over the length of text values, or MIN and MAX over numeric values, on the source
    // connection. Any exception becomes a note for this column.
    void scanColumn(const std::string& table, const source::Column& column, const SchemaColumn& target,
                    const SchemaTable& schemaTable, const std::string& lengthOf) {
        const TargetType& type = *target.type;
        // BracketName quotes the table and column names for the SQL text.
        const std::string from = " FROM " + BracketName(table);
        const std::string name = BracketName(column.name);
        try {
            // Text-to-text columns return after the length query whatever it finds; numeric ranges
            // are checked only for other column pairs.
            if (type.isText() && isSourceText(column.type)) {
                auto rows = m_catalog->connection().execute("SELECT MAX(" + lengthOf + "(" + name + "))" + from);
                if (!rows->eof() && !rows->field(size_t{0}).value.isNull()) {
                    const int64_t longest = rows->field(size_t{0}).value.toInt();
                    if (longest > type.length) {
                        add(Severity::Error, table, column.name,
                            Format("the longest value has %d characters; the target's %s holds %d: those rows "
                                   "fail",
                                   longest, target.typeText, type.length),
                            Format("widen %s to %d characters in the script %s", target.name.text, longest,
                                   schemaTable.scriptTag));
                    }
                }
                rows->close();
                return;
            }
            const auto largest = largestValue(type, m_dialect3);
            // Skips target types without a compared range, and source columns that are not
            // numeric.
            if (!largest || !source::isNumericAdoType(column.type)) {
                return;
            }
            auto rows = m_catalog->connection().execute("SELECT MIN(" + name + "), MAX(" + name + ")" + from);
            if (!rows->eof()) {
                // Field 0 is MIN and field 1 is MAX. The first value out of range adds the
                // column's only finding, and the break skips the other.
                for (size_t i = 0; i < 2; ++i) {
                    const auto& value = rows->field(i).value;
                    if (value.isNull()) {
                        continue;
                    }
                    const double v = value.toDouble();
                    const bool exact = type.kind == Kind::Numeric || type.kind == Kind::Decimal;
                    // Exact kinds fail at the bound: NUMERIC(5,2) has bound 1000, so 999.99 passes
                    // and 1000 fails. Integers allow one more on the negative side: for INTEGER,
                    // -2147483648 passes and 2147483648 fails.
                    if (exact ? std::fabs(v) >= *largest : (v > *largest || v < -*largest - 1)) {
                        add(Severity::Error, table, column.name,
                            Format("the values reach %s; the target's %s holds less: those rows fail", value.toText(),
                                   target.typeText),
                            Format("give %s a wider type in the script %s", target.name.text, schemaTable.scriptTag));
                        break;
                    }
                }
            }
            rows->close();
        } catch (const std::exception& e) {
            m_report.notes.push_back(Format("--scan: column %s of %s not scanned: %s", column.name, table, e.what()));
        }
    }

    const TConvertInfo& m_info;
    source::Catalog* m_catalog;
    const PreflightOptions& m_options;
    ScriptSchema m_schema;
    std::string m_charSet;
    bool m_dialect3;
    std::map<std::string, std::string> m_sourceOf;  // target table key -> source table
    PreflightReport m_report;
};

// The word used both in the text report and in the JSON field "severity".
const char* severityWord(Severity s) {
    return s == Severity::Error ? "error" : "warning";
}

}  // namespace

size_t PreflightReport::errorCount() const {
    size_t n = 0;
    for (const auto& f : findings) {
        n += f.severity == Severity::Error ? 1 : 0;
    }
    return n;
}

// There are only two severities, so every finding that is not an error counts as a warning.
size_t PreflightReport::warningCount() const {
    return findings.size() - errorCount();
}

// Each finding takes two lines. The severity word is padded to 9 columns, as in "error    ",
// followed by the place "table.column" when there is one. The line below holds the change,
// indented to match. All shown text goes through terminalText.
std::string PreflightReport::text() const {
    std::string out;
    for (const auto& f : findings) {
        std::string place = f.table;
        if (!f.column.empty()) {
            place += "." + f.column;
        }
        const std::string severity = severityWord(f.severity);
        out += severity + std::string(9 - severity.size(), ' ') + (place.empty() ? "" : terminalText(place) + ": ") +
               terminalText(f.what) + "\n";
        out += "         change: " + terminalText(f.suggestion) + "\n";
    }
    for (const auto& note : notes) {
        out += "note     " + terminalText(note) + "\n";
    }
    const size_t errors = errorCount();
    const size_t warnings = warningCount();
    // The summary line counts findings only; notes alone still print "Nothing found".
    if (findings.empty()) {
        out += "Nothing found that would fail or lose data.\n";
    } else {
        out += Format("%d error%s, %d warning%s.%s\n", errors, errors == 1 ? "" : "s", warnings,
                      warnings == 1 ? "" : "s", errors > 0 ? " The run would fail: make the changes above first." : "");
    }
    return out;
}

// Emits the counts first, then every finding with all five fields (table and column may be empty
// strings), then the notes as plain strings.
std::string PreflightReport::json() const {
    std::ostringstream out;
    JsonWriter w(out);
    w.beginObject();
    w.key("errors").value(static_cast<int64_t>(errorCount()));
    w.key("warnings").value(static_cast<int64_t>(warningCount()));
    w.key("findings").beginArray();
    for (const auto& f : findings) {
        w.beginObject();
        w.key("severity").value(severityWord(f.severity));
        w.key("table").value(f.table);
        w.key("column").value(f.column);
        w.key("what").value(f.what);
        w.key("suggestion").value(f.suggestion);
        w.endObject();
    }
    w.endArray();
    w.key("notes").beginArray();
    for (const auto& note : notes) {
        w.value(note);
    }
    w.endArray();
    w.endObject();
    return out.str();
}

// The catalog may be null: the source checks are then skipped, and only the scripts are checked.
PreflightReport CheckBeforeRun(const TConvertInfo& info, source::Catalog* catalog, const PreflightOptions& options) {
    return Checker(info, catalog, options).run();
}

// Opens the source through the info's CatalogOpener when it has one, and through openCatalog
// otherwise. A failure to open does not stop the checks on the scripts.
PreflightReport CheckBeforeRun(const TConvertInfo& info, const PreflightOptions& options) {
    std::unique_ptr<source::Catalog> catalog;
    std::string failure;
    try {
        if (options.onFeedback) {
            options.onFeedback("Connecting to source...");
        }
        catalog = info.CatalogOpener ? info.CatalogOpener(info.SourceConnectionString)
                                     : source::openCatalog(info.SourceConnectionString);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    PreflightReport report = CheckBeforeRun(info, catalog.get(), options);
    // The failed opening is put first among the findings, with the exception's text. It stays
    // empty if the opener returned no catalog without throwing.
    if (!catalog) {
        report.findings.insert(report.findings.begin(),
                               {Severity::Error, "", "", "the source cannot be opened: " + failure,
                                "correct the connection text (SourceConnectionString) or start the source"});
    }
    return report;
}

}  // namespace tessel
