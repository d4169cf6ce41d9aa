#include "verify/VerifyOutcome.h"

#include <algorithm>
#include <cstdio>

#include "core/Format.h"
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

// A text as a terminal may show it: control characters (a line break in a value, an escape sequence in a
// hostile name) written as "\n" or "\x1b", so that no value can break the table or drive the terminal.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string shown(const std::optional<std::string>& value) {
    return value ? "\"" + printable(*value) + "\"" : "NULL";
}

// The length of the UTF-8 sequence that starts at s[i], or 0 when none does.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t length = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (i + length > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F)) {
        return 0;  // overlong forms, surrogates, beyond U+10FFFF
    }
    return length;
}

void appendJsonValues(std::string& out, const std::optional<TRowDifference::Values>& values) {
    if (!values) {
        out += "null";
        return;
    }
    out += '[';
    for (size_t i = 0; i < values->size(); ++i) {
        out += i == 0 ? "" : ",";
        if ((*values)[i]) {
            AppendJsonString(out, *(*values)[i]);
        } else {
            out += "null";
        }
    }
    out += ']';
}

void appendJsonNames(std::string& out, const std::vector<std::string>& names) {
    out += '[';
    for (size_t i = 0; i < names.size(); ++i) {
        out += i == 0 ? "" : ",";
        AppendJsonString(out, names[i]);
    }
    out += ']';
}

void appendDifference(std::string& out, const TTableVerification& table, const TRowDifference& d) {
    out += "  " + printable(d.key) + ": ";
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
                out += "    " + printable(table.columns[c]) + ": source " + shown(*s) + ", target " + shown(*t) + "\n";
            }
        } else {
            out += "    " + printable(table.columns[c]) + ": " + shown(s != nullptr ? *s : *t) + "\n";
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
        return "Verification failed: " + printable(failure) + "\n";
    }
    const std::vector<std::string> heads{"Table",       "Target table", "Source rows",
                                         "Target rows", "Digest",       "Differing rows"};
    std::vector<std::vector<std::string>> cells;
    for (const auto& t : tables) {
        const bool failed = !t.failure.empty();
        cells.push_back({printable(t.table), printable(t.targetTable), failed ? "-" : std::to_string(t.sourceRows),
                         failed ? "-" : std::to_string(t.targetRows),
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
            out += "\n" + printable(t.table) + ": " + printable(t.failure) + "\n";
            continue;
        }
        if (t.differences.empty()) {
            continue;
        }
        out += "\n" + printable(t.table) + Format(": %d differing rows", t.differingKeys);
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
    std::string out = "{\"ok\":";
    out += ok() ? "true" : "false";
    out += ",\"failure\":";
    AppendJsonString(out, failure);
    out += std::string(",\"stopped\":") + (stopped ? "true" : "false");
    out += ",\"tables\":[";
    for (size_t i = 0; i < tables.size(); ++i) {
        const auto& t = tables[i];
        out += i == 0 ? "{" : ",{";
        out += "\"table\":";
        AppendJsonString(out, t.table);
        out += ",\"targetTable\":";
        AppendJsonString(out, t.targetTable);
        out += Format(",\"sourceRows\":%d,\"targetRows\":%d", t.sourceRows, t.targetRows);
        out += std::string(",\"digestEqual\":") + (t.digestEqual ? "true" : "false");
        out += std::string(",\"matches\":") + (t.matches() ? "true" : "false");
        out += ",\"failure\":";
        AppendJsonString(out, t.failure);
        out += ",\"columns\":";
        appendJsonNames(out, t.columns);
        out += ",\"keyColumns\":";
        appendJsonNames(out, t.keyColumns);
        out += Format(",\"differingRows\":%d,\"differences\":[", t.differingKeys);
        for (size_t k = 0; k < t.differences.size(); ++k) {
            const auto& d = t.differences[k];
            out += k == 0 ? "{\"key\":" : ",{\"key\":";
            AppendJsonString(out, d.key);
            out += Format(",\"sourceRows\":%d,\"targetRows\":%d,\"source\":", d.sourceRows, d.targetRows);
            appendJsonValues(out, d.source);
            out += ",\"target\":";
            appendJsonValues(out, d.target);
            out += "}";
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

}  // namespace tessel
