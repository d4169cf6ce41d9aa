/*
 * Decides whether a statement's lines hold a ";" of their own, and cuts a pump statement into
 * slots. Each column key claims its first whole-name occurrence that overlaps no place claimed
 * before it. The slots, sorted by position, let each row copy the text between them and fill in
 * values.
 */
#include "migrate/ScriptText.h"

#include <algorithm>

#include "core/Strings.h"
#include "firebird/ParamSql.h"

namespace tessel {

bool HasStatementTerminator(const std::vector<std::string>& lines) {
    std::string text = trim(join(lines, "\n"));
    if (!text.empty() && text.back() == ';') {
        text.pop_back();  // a statement that merely ends with ";" still loads
    }
    return firebird::containsStatementTerminator(text);
}

InsertTemplate::InsertTemplate(std::string_view text, const std::vector<std::string>& keys) : m_text(text) {
    struct Place {
        size_t begin, end, column;
    };
    std::vector<Place> places;
    // True when [begin, end) overlaps a claimed place, so a duplicate key moves on to its next
    // occurrence.
    auto taken = [&](size_t begin, size_t end) {
        return std::any_of(places.begin(), places.end(),
                           [&](const Place& p) { return begin < p.end && p.begin < end; });
    };
    for (size_t column = 0; column < keys.size(); ++column) {
        const std::string& key = keys[column];
        if (key.size() < 2) {
            continue;
        }
        // Only a key ending in a name character needs the following character checked.
        bool needsBoundary = firebird::isParamNameChar(key.back());
        for (size_t at = m_text.find(key); at != std::string::npos; at = m_text.find(key, at + 1)) {
            size_t end = at + key.size();
            if (needsBoundary && end < m_text.size() && firebird::isParamNameChar(m_text[end])) {
                continue;  // ":ID" is no place for a column ID inside ":IDX"
            }
            if (!taken(at, end)) {
                places.push_back({at, end, column});
                break;
            }
        }
    }
    // Keys were matched in column order; writers walk the text from start to end.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.begin < b.begin; });
    for (const auto& p : places) {
        m_slots.push_back({p.begin, p.column, p.end});
    }
}

}  // namespace tessel
