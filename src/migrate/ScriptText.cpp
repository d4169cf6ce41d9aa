#include "migrate/ScriptText.h"

#include <algorithm>

#include "core/Strings.h"

namespace tessel {

namespace {
bool isNameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           u >= 0x80;
}
}  // namespace

bool HasStatementTerminator(const std::vector<std::string>& lines) {
    std::string text = trim(join(lines, "\n"));
    if (!text.empty() && text.back() == ';') {
        text.pop_back();
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t end = i + 1;
            while (end < text.size()) {
                if (text[end] == c) {
                    if (end + 1 < text.size() && text[end + 1] == c) {
                        end += 2;  // a doubled quote stays inside
                        continue;
                    }
                    break;
                }
                ++end;
            }
            i = end;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            i = std::min(text.find('\n', i), text.size());
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (c == ';') {
            return true;
        }
    }
    return false;
}

InsertTemplate::InsertTemplate(std::string_view text, const std::vector<std::string>& keys) : m_text(text) {
    struct Place {
        size_t begin, end, column;
    };
    std::vector<Place> places;
    auto taken = [&](size_t begin, size_t end) {
        return std::any_of(places.begin(), places.end(),
                           [&](const Place& p) { return begin < p.end && p.begin < end; });
    };
    for (size_t column = 0; column < keys.size(); ++column) {
        const std::string& key = keys[column];
        if (key.size() < 2) {
            continue;
        }
        bool needsBoundary = isNameChar(key.back());
        for (size_t at = m_text.find(key); at != std::string::npos; at = m_text.find(key, at + 1)) {
            size_t end = at + key.size();
            if (needsBoundary && end < m_text.size() && isNameChar(m_text[end])) {
                continue;  // ":ID" is no place for a column ID inside ":IDX"
            }
            if (!taken(at, end)) {
                places.push_back({at, end, column});
                break;
            }
        }
    }
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.begin < b.begin; });
    for (const auto& p : places) {
        m_slots.push_back({p.begin, p.column, p.end});
    }
}

}  // namespace tessel
