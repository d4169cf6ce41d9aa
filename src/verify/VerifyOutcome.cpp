#include "verify/VerifyOutcome.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/Format.h"
#include "core/Json.h"
#include "core/Strings.h"

namespace tessel {

namespace {

std::string padRight(const std::string& text, size_t width) {
    const size_t length = utf8Length(text);
    return length >= width ? text : text + std::string(width - length, ' ');
}

std::string padLeft(const std::string& text, size_t width) {
    const size_t length = utf8Length(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
}

std::string shown(const std::optional<std::string>& value) {
    return value ? "\"" + terminalText(*value) + "\"" : "NULL";
}

void writeValues(JsonWriter& json, const std::optional<TRowDifference::Values>& values) {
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
    if (d.sourceRows > 1 || d.targetRows > 1) {
        out += Format(" (%d rows in the source, %d in the target)", d.sourceRows, d.targetRows);
    }
    out += "\n";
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

bool TVerifyOutcome::ok() const {
    return failure.empty() && !stopped &&
           std::all_of(tables.begin(), tables.end(), [](const auto& t) { return t.matches(); });
}

std::string TVerifyOutcome::textTable() const {
    std::string out;
    if (!failure.empty()) {
        return "Verification failed: " + terminalText(failure) + "\n";
    }
    const std::vector<std::string> heads{"Table",       "Target table", "Source rows",
                                         "Target rows", "Digest",       "Differing rows"};
    std::vector<std::vector<std::string>> cells;
    for (const auto& t : tables) {
        const bool failed = !t.failure.empty();
        cells.push_back({terminalText(t.table), terminalText(t.targetTable),
                         failed ? "-" : std::to_string(t.sourceRows), failed ? "-" : std::to_string(t.targetRows),
                         failed ? "not compared" : (t.digestEqual ? "equal" : "different"),
                         failed ? "-" : std::to_string(t.differingKeys)});
    }
    std::vector<size_t> widths;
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
            const bool number = c == 2 || c == 3 || c == 5;
            text += (c == 0 ? "" : "  ") + (number ? padLeft(row[c], widths[c]) : padRight(row[c], widths[c]));
        }
        out += text.substr(0, text.find_last_not_of(' ') + 1) + "\n";
    };
    line(heads);
    for (const auto& row : cells) {
        line(row);
    }
    size_t matching = 0;
    for (const auto& t : tables) {
        matching += t.matches() ? 1 : 0;
        if (!t.failure.empty()) {
            out += "\n" + terminalText(t.table) + ": " + terminalText(t.failure) + "\n";
            continue;
        }
        if (t.differences.empty()) {
            continue;
        }
        out += "\n" + terminalText(t.table) +
               Format(t.differingKeys == 1 ? ": %d differing row" : ": %d differing rows", t.differingKeys);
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
    out += matching == tables.size() && !stopped ? Format("Every table matches (%d).\n", static_cast<int64_t>(matching))
                                                 : Format("%d of %d tables match.\n", static_cast<int64_t>(matching),
                                                          static_cast<int64_t>(tables.size()));
    return out;
}

std::string TVerifyOutcome::json() const {
    std::ostringstream out;
    JsonWriter json(out);
    json.beginObject().key("ok").value(ok()).key("failure").value(failure).key("stopped").value(stopped);
    json.key("tables").beginArray();
    for (const auto& t : tables) {
        json.beginObject().key("table").value(t.table).key("targetTable").value(t.targetTable);
        json.key("sourceRows").value(t.sourceRows).key("targetRows").value(t.targetRows);
        json.key("digestEqual").value(t.digestEqual).key("matches").value(t.matches());
        json.key("failure").value(t.failure);
        writeNames(json.key("columns"), t.columns);
        writeNames(json.key("keyColumns"), t.keyColumns);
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
