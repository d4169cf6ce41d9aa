/*
 * Scans SQL text to tell code from quoted runs and comments. sqlQuotedEnd finds the end of a
 * single- or double-quoted run. skipSqlNonCode uses it and the comment rules to jump over one such
 * run. sqlTail walks the whole text with skipSqlNonCode to find its last code character and
 * whether the text ends outside every unclosed run.
 */
#include "core/SqlText.h"

#include <algorithm>

namespace tessel {

size_t sqlQuotedEnd(std::string_view s, size_t start) {
    char quote = s[start];
    size_t i = start + 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            // A doubled quote is an escaped quote, so 'it''s' continues past the pair.
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return std::string_view::npos;
}

size_t skipSqlNonCode(std::string_view s, size_t i) {
    char c = s[i];
    if (c == '\'' || c == '"') {
        return std::min(sqlQuotedEnd(s, i), s.size());
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        // The line comment stops before its line break, so the break is then scanned as code.
        return std::min(s.find_first_of("\r\n", i), s.size());
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        size_t end = s.find("*/", i + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    return i;
}

SqlTail sqlTail(std::string_view s) {
    SqlTail tail;
    size_t i = 0;
    while (i < s.size()) {
        if (size_t end = skipSqlNonCode(s, i); end != i) {
            // A literal or block comment that the text's end cut off leaves the text inside it.
            const char c = s[i];
            // The quoted run is scanned again only to learn whether it was closed.
            if (c == '\'' || c == '"') {
                tail.endsInCode = sqlQuotedEnd(s, i) != std::string_view::npos;
            } else if (c == '/') {
                tail.endsInCode = end >= i + 4 && s.substr(end - 2, 2) == "*/";
            } else {
                // A line comment ends at a line break or at the text's end, so the text still ends
                // in code.
                tail.endsInCode = true;
            }
            i = end;
            continue;
        }
        if (static_cast<unsigned char>(s[i]) > 32) {
            tail.lastCode = s[i];
        }
        tail.endsInCode = true;
        ++i;
    }
    return tail;
}

}  // namespace tessel
