#include "convert/NameMap.h"

#include <algorithm>
#include <iostream>

#include "core/CommaList.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "core/TextFile.h"

namespace tessel {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isIdentifierChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Orders texts by their ASCII letters without regard to case, other bytes by their codes.
bool lessIgnoreCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
    });
}

}  // namespace

// ---- TNameList ----

size_t TNameList::keyEnd(std::string_view line) const {
    return m_keyEnd == KeyEnd::FirstEquals ? line.find('=') : line.rfind('=');
}

void TNameList::indexLine(size_t lineIndex) {
    std::string_view line = m_lines[lineIndex];
    size_t end = keyEnd(line);
    if (end != std::string_view::npos) {
        m_index.emplace(toLowerAscii(line.substr(0, end)), lineIndex);  // keeps an earlier line of the key
    }
}

std::optional<std::string> TNameList::value(std::string_view key) const {
    auto hit = m_index.find(toLowerAscii(key));
    if (hit == m_index.end()) {
        return std::nullopt;
    }
    const std::string& line = m_lines[hit->second];
    return line.substr(keyEnd(line) + 1);
}

void TNameList::setValue(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append("=").append(value);
    auto hit = m_index.find(toLowerAscii(key));
    if (hit != m_index.end()) {
        m_lines[hit->second] = std::move(line);
        return;
    }
    m_lines.push_back(std::move(line));
    indexLine(m_lines.size() - 1);
}

void TNameList::clear() {
    m_lines.clear();
    m_index.clear();
}

void TNameList::setLines(std::vector<std::string> lines) {
    clear();
    m_lines = std::move(lines);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        indexLine(i);
    }
}

// ---- TNameMap ----

TNameMap::TNameMap(TConvertInfo& owner, const TNameMapOptions& options) : m_owner(&owner) {
    LoadReservedWords(options);
}

void TNameMap::LoadReservedWords(const TNameMapOptions& options) {
    std::filesystem::path path =
        options.reservedWordsFile.empty() ? programFolder() / "reserved.txt" : options.reservedWordsFile;
    if (std::filesystem::is_regular_file(path)) {
        m_reservedWords = readLines(path);
        std::sort(m_reservedWords.begin(), m_reservedWords.end(), lessIgnoreCase);
        return;
    }
    std::string notice = Format(
        "Reserved words could not be found in \r\n%s\r\n\r\nKeyword collissions will not be checked.", path.string());
    if (options.onNotice) {
        options.onNotice(notice);
    } else {
        std::cerr << replaceAll(notice, "\r\n", "\n") << std::endl;
    }
}

void TNameMap::Clear() {
    m_columnMap.clear();
    m_columnReverseMap.clear();
    m_tableMap.clear();
    m_tableReverseMap.clear();
}

std::string TNameMap::Map(TNameList& map, TNameList& reverseMap, const std::string& name, std::string_view suffix) {
    std::optional<std::string> known = map.value(name);
    std::string target = known && !known->empty() ? std::move(*known) : MakeIdentifier(name, suffix);
    map.setValue(name, target);
    reverseMap.setValue(target, name);
    return target;
}

std::string TNameMap::MapColumn(const std::string& name) {
    return Map(m_columnMap, m_columnReverseMap, name, "Col");
}

std::string TNameMap::MapTable(const std::string& name) {
    return Map(m_tableMap, m_tableReverseMap, name, "Table");
}

std::string TNameMap::SourceColumn(const std::string& targetName) const {
    std::optional<std::string> source = m_columnReverseMap.value(targetName);
    return source ? std::move(*source) : targetName;
}

std::string TNameMap::SaveToText() const {
    return toCommaText({toCommaText(m_columnMap.lines()), toCommaText(m_columnReverseMap.lines()),
                        toCommaText(m_tableMap.lines()), toCommaText(m_tableReverseMap.lines())});
}

void TNameMap::LoadFromText(std::string_view text) {
    Clear();
    std::vector<std::string> items = fromCommaText(text);
    TNameList* maps[] = {&m_columnMap, &m_columnReverseMap, &m_tableMap, &m_tableReverseMap};
    for (size_t i = 0; i < items.size() && i < std::size(maps); ++i) {
        maps[i]->setLines(fromCommaText(items[i]));
    }
}

bool TNameMap::IsReservedWord(std::string_view word) const {
    return std::binary_search(m_reservedWords.begin(), m_reservedWords.end(), word, lessIgnoreCase);
}

bool TNameMap::IsValidIdentifier(std::string_view name) {
    return !name.empty() && isAsciiLetter(name.front()) && std::all_of(name.begin(), name.end(), isIdentifierChar);
}

std::string TNameMap::MakeIdentifier(std::string_view name, std::string_view suffix) {
    std::string result;
    if (IsValidIdentifier(name)) {
        result = name;
    } else if (m_methods.contains(mmRemoveWhiteSpace) && !m_methods.contains(mmUseQuoted) &&
               !m_methods.contains(mmUnderscores)) {
        result = ReplaceNonIdentifierCharacters(name, "");
    } else {
        // Underscores; also the stem of a quoted name (it must stay a valid identifier inside the constraint,
        // generator and trigger names built from it) and the fallback for an empty method set.
        result = ReplaceNonIdentifierCharacters(name, "_");
    }
    if (!m_methods.contains(mmUseQuoted) && IsReservedWord(result)) {
        result.append(suffix);
    }
    return result;
}

std::string TNameMap::ReplaceNonIdentifierCharacters(std::string_view name, std::string_view replacement) {
    std::string result;
    result.reserve(name.size());
    for (std::string_view c : utf8Chars(name)) {
        if (c.size() == 1 && isIdentifierChar(c.front())) {
            result += c.front();
        } else {
            result.append(replacement);
        }
    }
    if (result.empty()) {
        return "A_" + std::to_string(++m_placeholderCounter);
    }
    if (!isAsciiLetter(result.front())) {
        result.insert(0, "A_");
    }
    return result;
}

}  // namespace tessel
