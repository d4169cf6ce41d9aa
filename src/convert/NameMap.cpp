/*
 * Keeps the mapping between source names and target names for tables and columns. TNameList stores
 * "key=value" lines and holds an exact index and a lower-cased index over them. TUniqueNames hands
 * out names not yet used, compared case-insensitively, and adds "_2", "_3" and so on when a name
 * clashes. TNameMap pairs forward and reverse lists for tables and, per table, for columns. It
 * creates a target name on the first lookup, through MakeIdentifier or the quoted form, remembers
 * it, and saves or loads every list as nested comma text. Reserved words are read once at
 * construction.
 */
#include "convert/NameMap.h"

#include <algorithm>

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

// Only 'A' to 'Z' change; every other byte, UTF-8 bytes included, stays as it is.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Orders texts by their ASCII letters without regard to case, other bytes by their codes.
bool lessIgnoreCase(std::string_view a, std::string_view b) {
    // Comparing as unsigned char puts bytes above 127 after all ASCII. The reserved words are
    // sorted and searched with this same comparator, which binary_search requires.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
    });
}

}  // namespace

// ---- TNameList ----

TNameList::Split TNameList::splitLine(std::string_view line) const {
    Split split;
    // A key opening with a quote is read as a quoted item, and its value starts after the '=' that
    // follows the closing quote. Without that '=', no value start is set.
    if (line.starts_with('"')) {
        size_t pos = 0;
        split.key = readQuotedItem(line, pos);
        if (pos < line.size() && line[pos] == '=') {
            split.valueStart = pos + 1;
        }
        return split;
    }
    // For "a=b=c", the key is "a" under FirstEquals and "a=b" when splitting at the last '='.
    size_t end = m_keyEnd == KeyEnd::FirstEquals ? line.find('=') : line.rfind('=');
    if (end != std::string_view::npos) {
        split.key = line.substr(0, end);
        split.valueStart = end + 1;
    }
    return split;
}

void TNameList::indexLine(size_t lineIndex) {
    Split split = splitLine(m_lines[lineIndex]);
    // A line with no value stays in m_lines but is never indexed, so value() cannot find it.
    if (split.valueStart != std::string::npos) {
        // Both keep an earlier line of the key.
        m_foldedIndex.emplace(toLowerAscii(split.key), lineIndex);
        m_index.emplace(std::move(split.key), lineIndex);
    }
}

std::optional<std::string> TNameList::value(std::string_view key) const {
    auto hit = m_index.find(std::string(key));
    if (hit == m_index.end()) {
        if (m_match == Match::Exact) {
            return std::nullopt;
        }
        // Case-folded fallback: "ORDERS" finds a line keyed "Orders", unless matching is Exact.
        hit = m_foldedIndex.find(toLowerAscii(key));
        if (hit == m_foldedIndex.end()) {
            return std::nullopt;
        }
    }
    const std::string& line = m_lines[hit->second];
    return line.substr(splitLine(line).valueStart);
}

void TNameList::setValue(std::string_view key, std::string_view value) {
    // A bare key must end at the "=" the reader takes, whichever end it searches from.
    const bool quoteKey =
        key.find('=') != std::string_view::npos || value.find('=') != std::string_view::npos || key.starts_with('"');
    std::string line = quoteKey ? toQuotedItem(key) : std::string(key);
    line.append("=").append(value);
    // Only an exact key replaces its line in place. A key that differs only in case gets a new
    // line, and the folded index keeps pointing at the earlier one.
    auto hit = m_index.find(std::string(key));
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
    m_foldedIndex.clear();
}

void TNameList::setLines(std::vector<std::string> lines) {
    // Both indexes are rebuilt from scratch, so a key repeated in the lines resolves to its first
    // line.
    clear();
    m_lines = std::move(lines);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        indexLine(i);
    }
}

void TNameList::forEachPair(const std::function<void(const std::string& key, std::string_view value)>& fn) const {
    // Pairs come in line order; lines without a value are skipped.
    for (const auto& line : m_lines) {
        Split split = splitLine(line);
        if (split.valueStart != std::string::npos) {
            fn(split.key, std::string_view(line).substr(split.valueStart));
        }
    }
}

// ---- TUniqueNames ----

namespace {

std::string withoutTrailingBlanks(std::string name) {
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name;
}

std::string cutName(std::string_view base, size_t maxBytes, TUniqueNames::Keep keep) {
    // Start keeps the head and drops trailing blanks. End keeps the tail, then drops leading bytes
    // up to the first ASCII letter, or keeps the whole tail if it holds no letter.
    if (keep == TUniqueNames::Keep::Start) {
        return withoutTrailingBlanks(utf8LeftBytes(base, maxBytes));
    }
    // The end of a generated name; an identifier starts with a letter.
    std::string name = utf8RightBytes(base, maxBytes);
    size_t first = 0;
    while (first < name.size() && !isAsciiLetter(name[first])) {
        ++first;
    }
    return first < name.size() ? name.substr(first) : name;
}

}  // namespace

std::string TUniqueNames::claim(std::string_view base, Keep keep, const std::function<bool(std::string_view)>& refuse) {
    // A name is not free if it is empty, already used in any case, or rejected by the refuse
    // callback.
    auto isFree = [&](const std::string& name) { return !name.empty() && !taken(name) && !(refuse && refuse(name)); };
    std::string name = cutName(base, kMaxBytes, keep);
    if (!isFree(name)) {
        // One counter per upper-cased base, starting at 2 and kept between calls. Once "Orders_2"
        // has been handed out, the next clash on "orders" tries "Orders_3" at once.
        int& next = m_nextNumber.try_emplace(toUpperAscii(base), 2).first->second;
        do {
            const std::string suffix = "_" + std::to_string(next++);
            // The base is cut shorter by the suffix's length so the numbered name still fits
            // kMaxBytes: with a 4-byte budget, "Orders" plus "_2" becomes "Or_2".
            name = cutName(base, kMaxBytes - suffix.size(), keep) + suffix;
        } while (!isFree(name));
    }
    // Recording the name makes every later claim on this set avoid it.
    take(name);
    return name;
}

void TUniqueNames::take(std::string_view name) {
    // Names are stored upper-cased, so "Orders" and "ORDERS" clash.
    m_used.insert(toUpperAscii(name));
}

bool TUniqueNames::taken(std::string_view name) const {
    return m_used.contains(toUpperAscii(name));
}

void TUniqueNames::clear() {
    m_used.clear();
    m_nextNumber.clear();
}

// ---- TNameMap ----

TNameMap::TNameMap(TConvertInfo& owner, const TNameMapOptions& options) : m_owner(&owner) {
    LoadReservedWords(options);
}

void TNameMap::LoadReservedWords(const TNameMapOptions& options) {
    std::filesystem::path path =
        options.reservedWordsFile.empty() ? programFolder() / "reserved.txt" : options.reservedWordsFile;
    // If the file is missing, the word list stays empty, and IsReservedWord is false for every
    // name.
    if (std::filesystem::is_regular_file(path)) {
        m_reservedWords = readLines(path);
        std::sort(m_reservedWords.begin(), m_reservedWords.end(), lessIgnoreCase);
        return;
    }
    std::string notice = Format(
        "Reserved words could not be found in \r\n%s\r\n\r\nKeyword collissions will not be checked.", path.string());
    // The engine prints nothing: a caller that gave no handler finds the notice on the map.
    if (options.onNotice) {
        options.onNotice(notice);
    }
    m_notice = std::move(notice);
}

// Only mappings and claimed names are dropped. The reserved words, the methods and the placeholder
// counter stay as they are.
void TNameMap::Clear() {
    m_columnMap.clear();
    m_columnReverseMap.clear();
    m_tableMap.clear();
    m_tableReverseMap.clear();
    m_tableNames.clear();
    m_objectNames.clear();
    m_tableColumns.clear();
    m_tableColumnIndex.clear();
}

std::string TNameMap::NewTargetName(const std::string& name, std::string_view suffix, TUniqueNames& names) {
    if (m_methods.contains(mmUseQuoted)) {
        // The text between the quotes: the source name, but never a character that could end a line.
        std::string text = name;
        for (char& c : text) {
            // Control bytes below 32 and DEL become '_', so "A\tB" becomes "A_B". Bytes above 127
            // stay, so UTF-8 names pass unchanged.
            if (static_cast<unsigned char>(c) < 32 || c == 127) {
                c = '_';
            }
        }
        text = withoutTrailingBlanks(std::move(text));  // the target ignores trailing blanks of a name
        if (text.empty()) {
            text = "A_" + std::to_string(++m_placeholderCounter);
        }
        // No refuse callback here, so a quoted name may equal a reserved word.
        return names.claim(text);
    }
    // MakeIdentifier has already suffixed a reserved word. The callback also turns away any cut or
    // numbered candidate that is reserved, moving on to the next number.
    return names.claim(MakeIdentifier(name, suffix), TUniqueNames::Keep::Start,
                       [this](std::string_view candidate) { return IsReservedWord(candidate); });
}

TNameMap::TableColumns& TNameMap::ColumnsOf(const std::string& table) {
    // The vector holds one heap object per table, so references handed out stay valid as tables
    // are added. The order of first use is the order SaveToText writes.
    auto [hit, added] = m_tableColumnIndex.try_emplace(table, m_tableColumns.size());
    if (added) {
        m_tableColumns.push_back(std::make_unique<TableColumns>());
        m_tableColumns.back()->table = table;
    }
    return *m_tableColumns[hit->second];
}

const TNameMap::TableColumns* TNameMap::FindColumnsOf(const std::string& table) const {
    auto hit = m_tableColumnIndex.find(table);
    return hit == m_tableColumnIndex.end() ? nullptr : m_tableColumns[hit->second].get();
}

std::string TNameMap::MapTable(const std::string& name) {
    std::optional<std::string> known = m_tableMap.value(name);
    // An empty stored value counts as no mapping, so a line "Orders=" gets a fresh name.
    if (known && !known->empty()) {
        return std::move(*known);
    }
    std::string target = NewTargetName(name, "Table", m_tableNames);
    m_tableMap.setValue(name, target);
    // The reverse entry lets a target name be traced back to its source table.
    m_tableReverseMap.setValue(target, name);
    return target;
}

std::string TNameMap::MapColumn(const std::string& table, const std::string& name) {
    // Creates the per-table entry on the first lookup of any of the table's columns.
    TableColumns& columns = ColumnsOf(table);
    std::optional<std::string> known = columns.map.value(name);
    if (known && !known->empty()) {
        return std::move(*known);
    }
    // A file of an older version holds one column map for all tables: its pairs decide as they did then.
    std::optional<std::string> shared = m_columnMap.value(name);
    std::string target;
    // A shared pair is used only if its target is still free in this table. If the shared map says
    // "Name=Name_" and this table already holds "Name_", the column gets a freshly claimed name
    // instead.
    if (shared && !shared->empty() && !columns.names.taken(*shared)) {
        target = std::move(*shared);
        // Taking the shared target makes later fresh names in this table avoid it.
        columns.names.take(target);
    } else {
        target = NewTargetName(name, "Col", columns.names);
    }
    columns.map.setValue(name, target);
    columns.reverseMap.setValue(target, name);
    return target;
}

std::optional<std::string> TNameMap::KnownTable(const std::string& name) const {
    // Unlike MapTable, this only looks; an unknown or empty entry gives nothing and creates no
    // name.
    std::optional<std::string> known = m_tableMap.value(name);
    return known && !known->empty() ? known : std::nullopt;
}

std::optional<std::string> TNameMap::KnownColumn(const std::string& table, const std::string& name) const {
    // The per-table map is consulted first, then the shared one; nothing is created either way.
    if (const TableColumns* columns = FindColumnsOf(table)) {
        if (std::optional<std::string> known = columns->map.value(name); known && !known->empty()) {
            return known;
        }
    }
    std::optional<std::string> shared = m_columnMap.value(name);
    return shared && !shared->empty() ? shared : std::nullopt;
}

std::string TNameMap::SourceColumn(const std::string& table, const std::string& targetName) const {
    if (const TableColumns* columns = FindColumnsOf(table)) {
        if (std::optional<std::string> source = columns->reverseMap.value(targetName)) {
            return std::move(*source);
        }
    }
    // Falls back to the shared reverse map, then to the target name itself, so a name with no
    // mapping maps to itself.
    std::optional<std::string> source = m_columnReverseMap.value(targetName);
    return source ? std::move(*source) : targetName;
}

std::string TNameMap::SaveToText() const {
    // Four lists in fixed order: shared column map, its reverse, table map, its reverse.
    // LoadFromText reads them back by the same positions.
    std::vector<std::string> items = {toCommaText(m_columnMap.lines()), toCommaText(m_columnReverseMap.lines()),
                                      toCommaText(m_tableMap.lines()), toCommaText(m_tableReverseMap.lines())};
    // A fifth item is written only when per-table maps exist: one comma text per table, holding
    // its source name, its map lines and its reverse lines.
    if (!m_tableColumns.empty()) {
        std::vector<std::string> tables;
        tables.reserve(m_tableColumns.size());
        for (const auto& columns : m_tableColumns) {
            tables.push_back(toCommaText(
                {columns->table, toCommaText(columns->map.lines()), toCommaText(columns->reverseMap.lines())}));
        }
        items.push_back(toCommaText(tables));
    }
    return toCommaText(items);
}

void TNameMap::LoadFromText(std::string_view text) {
    // Clearing first means nothing from the previous mapping survives the load.
    Clear();
    std::vector<std::string> items = fromCommaText(text);
    TNameList* maps[] = {&m_columnMap, &m_columnReverseMap, &m_tableMap, &m_tableReverseMap};
    // Missing items leave their lists empty, and an item beyond the fourth is never read as a flat
    // list.
    for (size_t i = 0; i < items.size() && i < std::size(maps); ++i) {
        maps[i]->setLines(fromCommaText(items[i]));
    }
    // Loaded table targets are claimed so new table names cannot collide with them. Targets in the
    // shared column map are checked per table in MapColumn instead.
    m_tableMap.forEachPair([this](const std::string&, std::string_view target) { m_tableNames.take(target); });
    // A text of four items or fewer has no per-table maps.
    if (items.size() <= std::size(maps)) {
        return;
    }
    for (const auto& tableText : fromCommaText(items[std::size(maps)])) {
        std::vector<std::string> parts = fromCommaText(tableText);
        // An empty table entry is skipped; a missing map part loads as an empty list.
        if (parts.empty()) {
            continue;
        }
        TableColumns& columns = ColumnsOf(parts[0]);
        columns.map.setLines(parts.size() > 1 ? fromCommaText(parts[1]) : std::vector<std::string>{});
        columns.reverseMap.setLines(parts.size() > 2 ? fromCommaText(parts[2]) : std::vector<std::string>{});
        // The table's loaded targets are claimed, so new columns of this table avoid them.
        columns.map.forEachPair(
            [&columns](const std::string&, std::string_view target) { columns.names.take(target); });
    }
}

bool TNameMap::IsReservedWord(std::string_view word) const {
    // A case-insensitive ASCII match against the list sorted in LoadReservedWords.
    return std::binary_search(m_reservedWords.begin(), m_reservedWords.end(), word, lessIgnoreCase);
}

bool TNameMap::IsValidIdentifier(std::string_view name) {
    // "Order_2" is valid; "2nd", "_x" and "Order Date" are not.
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
    // Quoted names keep reserved words unchanged. Otherwise the suffix is appended: with suffix
    // "Col", a listed word W becomes "WCol".
    if (!m_methods.contains(mmUseQuoted) && IsReservedWord(result)) {
        result.append(suffix);
    }
    return result;
}

std::string TNameMap::ReplaceNonIdentifierCharacters(std::string_view name, std::string_view replacement) {
    std::string result;
    result.reserve(name.size());
    // Works per UTF-8 character, so each multi-byte character gives one replacement: "Größe" with
    // "_" becomes "Gr__e".
    for (std::string_view c : utf8Chars(name)) {
        if (c.size() == 1 && isIdentifierChar(c.front())) {
            result += c.front();
        } else {
            result.append(replacement);
        }
    }
    // If everything was removed, as for "ñ" with an empty replacement, a numbered placeholder
    // "A_1", "A_2" and so on is used, from the counter the quoted form also uses.
    if (result.empty()) {
        return "A_" + std::to_string(++m_placeholderCounter);
    }
    // A result must start with an ASCII letter: "1st" becomes "A_1st", and "_x" becomes "A__x".
    if (!isAsciiLetter(result.front())) {
        result.insert(0, "A_");
    }
    return result;
}

}  // namespace tessel
