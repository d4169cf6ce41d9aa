/*
 * Turns verification results into a verdict and reports. TTableVerification::status derives one of
 * four states from the check kind, the failure, missing columns, the digest and the row counts.
 * matches and TVerifyOutcome::ok build pass or fail on that status, and textTable, summary and
 * json all read the same derived values. textTable prints an aligned grid, then per-table details
 * with differing rows, then the summary line. Every name or value from the data goes through
 * terminalText first.
 */
#include "verify/VerifyOutcome.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/Format.h"
#include "core/Json.h"
#include "core/Strings.h"
#include "migrate/RowText.h"

namespace tessel {

namespace {

std::string padRight(const std::string& text, size_t width) {
    // Width counts UTF-8 characters rather than bytes, so names with accented letters still align.
    // Text at or over the width is returned unchanged, never cut.
    const size_t length = utf8Length(text);
    return length >= width ? text : text + std::string(width - length, ' ');
}

std::string padLeft(const std::string& text, size_t width) {
    const size_t length = utf8Length(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
}

std::string shown(const std::optional<std::string>& value) {
    // The quotes keep an empty string apart from NULL.
    return value ? "\"" + terminalText(*value) + "\"" : "NULL";
}

void writeValues(JsonWriter& json, const std::optional<TRowDifference::Values>& values) {
    // A side the row is missing from is null as a whole; within a row, a NULL value is a null
    // element.
    if (!values) {
        json.null();
        return;
    }
    json.beginArray();
    for (const auto& value : *values) {
        if (value) {
            json.value(*value);
        } else {
            json.null();
        }
    }
    json.endArray();
}

void writeNames(JsonWriter& json, const std::vector<std::string>& names) {
    json.beginArray();
    for (const auto& name : names) {
        json.value(name);
    }
    json.endArray();
}

void appendDifference(std::string& out, const TTableVerification& table, const TRowDifference& d) {
    out += "  " + terminalText(d.key) + ": ";
    if (!d.target) {
        out += "only in the source";
    } else if (!d.source) {
        out += "only in the target";
    } else {
        out += "values differ";
    }
    // Counts are shown only for duplicated keys: key 7 twice in the source and once in the target
    // adds (2 rows in the source, 1 in the target).
    if (d.sourceRows > 1 || d.targetRows > 1) {
        out += Format(" (%d rows in the source, %d in the target)", d.sourceRows, d.targetRows);
    }
    out += "\n";
    // Values are indexed by the table's column list. A row present on both sides prints only the
    // columns that differ; a row on one side prints every column with its value.
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const auto* s = d.source ? &(*d.source)[c] : nullptr;
        const auto* t = d.target ? &(*d.target)[c] : nullptr;
        if (s != nullptr && t != nullptr) {
            if (*s != *t) {
                out +=
                    "    " + terminalText(table.columns[c]) + ": source " + shown(*s) + ", target " + shown(*t) + "\n";
            }
        } else {
            out += "    " + terminalText(table.columns[c]) + ": " + shown(s != nullptr ? *s : *t) + "\n";
        }
    }
}

}  // namespace

TTableStatus TTableVerification::status() const {
    // Order matters: no check, or any failure, gives NotCompared even when other fields were
    // filled.
    if (check == TTableCheck::None || !failure.empty()) {
        return TTableStatus::NotCompared;
    }
    if (check == TTableCheck::Structure) {
        return missingColumns.empty() ? TTableStatus::StructureOnly : TTableStatus::Different;
    }
    // A row check is Equal only when the digests agree and the two row counts are equal.
    return digestEqual && sourceRows == targetRows ? TTableStatus::Equal : TTableStatus::Different;
}

bool TTableVerification::matches() const {
    switch (status()) {
        case TTableStatus::Equal:
        case TTableStatus::StructureOnly:
            return true;
        case TTableStatus::Different:
            return false;
        case TTableStatus::NotCompared:
            // A table that was not compared passes only when it was not selected and has no
            // failure. A selected table that failed or had no comparison fails the outcome.
            return failure.empty() && !selected;
    }
    return false;
}

const char* StatusName(TTableStatus status) {
    switch (status) {
        case TTableStatus::Equal:
            return "equal";
        case TTableStatus::Different:
            return "different";
        case TTableStatus::StructureOnly:
            return "structure only";
        case TTableStatus::NotCompared:
            return "not compared";
    }
    return "";
}

bool TVerifyOutcome::ok() const {
    // A stop fails the outcome even when every finished table matched.
    return failure.empty() && !stopped &&
           std::all_of(tables.begin(), tables.end(), [](const auto& t) { return t.matches(); });
}

std::string TVerifyOutcome::textTable() const {
    std::string out;
    if (!failure.empty()) {
        // With an overall failure, only its message is returned, whatever tables holds.
        return "Verification failed: " + terminalText(failure) + "\n";
    }
    const std::vector<std::string> heads{"Table",       "Target table", "Source rows",
                                         "Target rows", "Digest",       "Differing rows"};
    std::vector<std::vector<std::string>> cells;
    for (const auto& t : tables) {
        // Row counts and the differing-row count show only for row checks. Views and not-compared
        // tables show - instead, including a view marked Different for missing columns.
        const bool rows = t.status() == TTableStatus::Equal ||
                          (t.status() == TTableStatus::Different && t.check == TTableCheck::Rows);
        cells.push_back({terminalText(t.table), terminalText(t.targetTable), rows ? std::to_string(t.sourceRows) : "-",
                         rows ? std::to_string(t.targetRows) : "-", StatusName(t.status()),
                         rows ? std::to_string(t.differingKeys) : "-"});
    }
    std::vector<size_t> widths;
    // Each column is as wide as its widest cell or heading: Source rows is 11 wide, so 42 is
    // printed after 9 spaces.
    for (size_t c = 0; c < heads.size(); ++c) {
        size_t w = utf8Length(heads[c]);
        for (const auto& row : cells) {
            w = std::max(w, utf8Length(row[c]));
        }
        widths.push_back(w);
    }
    auto line = [&](const std::vector<std::string>& row) {
        std::string text;
        for (size_t c = 0; c < row.size(); ++c) {
            // The counts (columns 2, 3 and 5) are right-aligned, and the text columns
            // left-aligned.
            const bool number = c == 2 || c == 3 || c == 5;
            text += (c == 0 ? "" : "  ") + (number ? padLeft(row[c], widths[c]) : padRight(row[c], widths[c]));
        }
        // Trailing padding from the last column is trimmed from each line.
        out += text.substr(0, text.find_last_not_of(' ') + 1) + "\n";
    };
    line(heads);
    for (const auto& row : cells) {
        line(row);
    }
    for (const auto& t : tables) {
        // Details follow the grid in the same table order. Each of the first three cases ends that
        // table's details.
        if (t.check == TTableCheck::None) {
            out += "\n" + terminalText(t.table) + ": not compared: " + terminalText(t.reason) + "\n";
            continue;
        }
        if (!t.failure.empty()) {
            out += "\n" + terminalText(t.table) + ": not compared: " + terminalText(t.failure) + "\n";
            continue;
        }
        if (t.check == TTableCheck::Structure) {
            out += "\n" + terminalText(t.table) +
                   ": a view, made an empty table: its columns are compared, not its rows\n";
            for (const auto& column : t.missingColumns) {
                out += "  the target table has no column for " + terminalText(column) + "\n";
            }
            continue;
        }
        for (const auto& c : t.columnsNotCompared) {
            out += "\n" + terminalText(t.table) + ": not compared: column " + terminalText(c.column) + " (" +
                   terminalText(c.reason) + ")\n";
        }
        if (t.differences.empty()) {
            continue;
        }
        out += "\n" + terminalText(t.table) +
               Format(t.differingKeys == 1 ? ": %d differing row" : ": %d differing rows", t.differingKeys);
        // differences holds only the listed rows, while differingKeys counts them all: 25
        // differing and 10 listed prints 25 differing rows, the first 10.
        if (static_cast<int64_t>(t.differences.size()) < t.differingKeys) {
            out += Format(", the first %d", static_cast<int64_t>(t.differences.size()));
        }
        out += t.keyColumns.empty() ? " (no primary key: rows pair by all their values)" : "";
        out += "\n";
        for (const auto& d : t.differences) {
            appendDifference(out, t, d);
        }
    }
    out += "\n";
    if (stopped) {
        out += "Stopped before every table was compared.\n";
    }
    return out + summary() + "\n";
}

std::string TVerifyOutcome::summary() const {
    int64_t equal = 0;
    int64_t structure = 0;
    int64_t notCompared = 0;
    int64_t compared = 0;
    int64_t columns = 0;
    for (const auto& t : tables) {
        const TTableStatus status = t.status();
        equal += status == TTableStatus::Equal ? 1 : 0;
        structure += status == TTableStatus::StructureOnly ? 1 : 0;
        notCompared += status == TTableStatus::NotCompared ? 1 : 0;
        compared += status == TTableStatus::NotCompared ? 0 : 1;
        columns += static_cast<int64_t>(t.columnsNotCompared.size());
    }
    std::string out;
    // There are three wordings: all clean; all passing but with views, skipped tables or skipped
    // columns; or failing, where structure-only views count as matches. E.g. 3 equal, 1 different
    // and 1 not compared give: 3 of 4 tables compared match; 1 table not compared.
    if (ok() && structure == 0 && notCompared == 0 && columns == 0) {
        return Format("Every table matches (%d).", equal);
    }
    if (ok()) {
        out = Format("Every table compared matches: %d by %s rows", equal, equal == 1 ? "its" : "their");
        if (structure > 0) {
            out += Format(", %d %s by %s columns only", structure, structure == 1 ? "view" : "views",
                          structure == 1 ? "its" : "their");
        }
    } else {
        out = Format(compared == 1 ? "%d of %d table compared matches" : "%d of %d tables compared match",
                     equal + structure, compared);
    }
    if (notCompared > 0) {
        out += Format(notCompared == 1 ? "; %d table not compared" : "; %d tables not compared", notCompared);
    }
    if (columns > 0) {
        out += Format(columns == 1 ? "; %d column not compared" : "; %d columns not compared", columns);
    }
    return out + ".";
}

std::string TVerifyOutcome::json() const {
    std::ostringstream out;
    JsonWriter json(out);
    json.beginObject().key("ok").value(ok()).key("failure").value(failure).key("stopped").value(stopped);
    json.key("tables").beginArray();
    for (const auto& t : tables) {
        json.beginObject().key("table").value(t.table).key("targetTable").value(t.targetTable);
        // The names every document of tessel-cli gives a table: the source's own, and the target's as the
        // engine keeps it.
        json.key("source").value(SourceNameOfPumpTable(t.table)).key("target").value(t.targetTable);
        json.key("sourceRows").value(t.sourceRows).key("targetRows").value(t.targetRows);
        // matches and status are derived here rather than stored, so the JSON agrees with the text
        // report.
        json.key("digestEqual").value(t.digestEqual).key("matches").value(t.matches());
        json.key("status").value(StatusName(t.status())).key("failure").value(t.failure);
        json.key("reason").value(t.reason);
        json.key("columnsNotCompared").beginArray();
        for (const auto& c : t.columnsNotCompared) {
            json.beginObject().key("column").value(c.column).key("reason").value(c.reason).endObject();
        }
        json.endArray();
        writeNames(json.key("missingColumns"), t.missingColumns);
        writeNames(json.key("columns"), t.columns);
        writeNames(json.key("keyColumns"), t.keyColumns);
        // The key differingRows carries differingKeys, the full count, while differences lists
        // only the reported rows.
        json.key("differingRows").value(t.differingKeys).key("differences").beginArray();
        for (const auto& d : t.differences) {
            json.beginObject().key("key").value(d.key);
            json.key("sourceRows").value(d.sourceRows).key("targetRows").value(d.targetRows);
            writeValues(json.key("source"), d.source);
            writeValues(json.key("target"), d.target);
            json.endObject();
        }
        json.endArray().endObject();
    }
    json.endArray().endObject();
    return out.str();
}

}  // namespace tessel
