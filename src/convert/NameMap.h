#pragma once

// TNameMap: turns source table and column names into target identifiers, remembers every pair, and keeps
// the way back from a target column name to its source column, per table.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "convert/ConvertInfoUnit.h"

namespace tessel {

// A notice for the user that asks for nothing and waits for nothing.
using TNoticeEvent = std::function<void(const std::string& text)>;

// Where a name map finds its reserved words, and who hears that they are missing.
struct TNameMapOptions {
    std::filesystem::path reservedWordsFile;  // empty: "reserved.txt" in the program's folder
    TNoticeEvent onNotice;                    // empty: the notice only stays on the map (Notice())
};

// Lines "key=value", looked up by key; the first matching line decides. A list keyed by source names
// compares keys exactly, as a source that tells "T" from "t" does: two such names are two tables or columns.
// A list keyed by target names finds a key spelled exactly first and else one that differs in letter case
// only, as the target reads an unquoted name in capitals.
// A line whose key or value holds "=" (or whose key starts with a double quote) is written with its key as a
// quoted comma item: "\"a=b\"=a_b". Older files wrote such keys bare: there a list keyed by source names
// takes its key up to the last "=" of a line and a list keyed by target names up to the first one.
class TNameList {
  public:
    enum class KeyEnd { FirstEquals, LastEquals };
    enum class Match { Exact, ExactThenIgnoreCase };
    TNameList(KeyEnd keyEnd, Match match) : m_keyEnd(keyEnd), m_match(match) {}

    // The value stored for key, or nothing when no line has that key.
    std::optional<std::string> value(std::string_view key) const;
    // Replaces the first line of this key, or appends a new one.
    void setValue(std::string_view key, std::string_view value);
    void clear();
    const std::vector<std::string>& lines() const { return m_lines; }
    void setLines(std::vector<std::string> lines);
    // Calls fn(key, value) for every line that has a key, in line order.
    void forEachPair(const std::function<void(const std::string& key, std::string_view value)>& fn) const;

  private:
    struct Split {
        std::string key;
        size_t valueStart = std::string::npos;  // npos: the line has no key
    };
    Split splitLine(std::string_view line) const;
    void indexLine(size_t lineIndex);

    KeyEnd m_keyEnd;
    Match m_match;
    std::vector<std::string> m_lines;
    std::unordered_map<std::string, size_t> m_index;        // key -> first line with that key
    std::unordered_map<std::string, size_t> m_foldedIndex;  // key in lower case -> first line with such a key
};

// Names unique in one scope as the target compares plain identifiers (without regard to letter case), each
// cut to the target's identifier limit in bytes at a character boundary; a taken name gets "_2", "_3"...
// Quoted names are compared the same way, though the target would tell "T" from "t" there: statement
// parameters and source fields are found by name without regard to letter case on the way.
class TUniqueNames {
  public:
    enum class Keep { Start, End };
    static constexpr size_t kMaxBytes = 31;

    // base cut to the limit (keeping its start or its end), made unique against the names taken and those
    // `refuse` turns down, and taken.
    std::string claim(std::string_view base, Keep keep = Keep::Start,
                      const std::function<bool(std::string_view)>& refuse = {});
    // Marks a name as taken, as it stands.
    void take(std::string_view name);
    bool taken(std::string_view name) const;
    void clear();

  private:
    std::unordered_set<std::string> m_used;             // in capitals
    std::unordered_map<std::string, int> m_nextNumber;  // next number to try after a base name
};

class TNameMap {
  public:
    // Loads the reserved words once; a missing file is reported through options.onNotice and turns the
    // keyword checks off for the map's lifetime.
    explicit TNameMap(TConvertInfo& owner, const TNameMapOptions& options = {});

    // Empties the maps; the reserved words stay.
    void Clear();
    // The target name of a table (unique among the tables) and of a column of a table (unique in that
    // table); each within the identifier limit and free of control characters. With mmUseQuoted in the
    // methods the target name is the text that goes between double quotes.
    std::string MapTable(const std::string& name);
    std::string MapColumn(const std::string& table, const std::string& name);
    // The target names the map holds, without deriving new ones: for readers that must not change the map
    // (a migration run reads it while a window may read it too).
    std::optional<std::string> KnownTable(const std::string& name) const;
    std::optional<std::string> KnownColumn(const std::string& table, const std::string& name) const;
    // The source column of a target column name of a table; the name itself when the map has none.
    std::string SourceColumn(const std::string& table, const std::string& targetName) const;

    // The maps as one comma list: column map, column reverse map, table map, table reverse map (the four a
    // file of every version holds; the two column maps are shared by all tables and only read from older
    // files) and the per-table column maps, a comma list of (table, map, reverse map) lists. Loading empties
    // the maps and fills those present; methods and reserved words stay.
    std::string SaveToText() const;
    void LoadFromText(std::string_view text);

    bool IsReservedWord(std::string_view word) const;
    static bool IsValidIdentifier(std::string_view name);
    std::string MakeIdentifier(std::string_view name, std::string_view suffix);
    std::string ReplaceNonIdentifierCharacters(std::string_view name, std::string_view replacement);

    // The notice about missing reserved words, empty when they were found.
    const std::string& Notice() const { return m_notice; }
    TMapMethods Methods() const { return m_methods; }
    void SetMethods(TMapMethods methods) { m_methods = methods; }
    // The counter behind the placeholder names A_1, A_2, ...; the generation driver resets it.
    void ResetPlaceholderCounter() { m_placeholderCounter = 0; }

    TConvertInfo& Owner() const { return *m_owner; }
    const std::vector<std::string>& ReservedWords() const { return m_reservedWords; }
    const TNameList& ColumnMap() const { return m_columnMap; }
    const TNameList& ColumnReverseMap() const { return m_columnReverseMap; }
    const TNameList& TableMap() const { return m_tableMap; }
    const TNameList& TableReverseMap() const { return m_tableReverseMap; }
    // The names of indexes and constraints, which share one scope in the target; emptied with the maps.
    TUniqueNames& ObjectNames() { return m_objectNames; }

  private:
    // The column maps of one table.
    struct TableColumns {
        std::string table;  // the source name
        TNameList map{TNameList::KeyEnd::LastEquals, TNameList::Match::Exact};
        TNameList reverseMap{TNameList::KeyEnd::FirstEquals, TNameList::Match::ExactThenIgnoreCase};
        TUniqueNames names;
    };

    void LoadReservedWords(const TNameMapOptions& options);
    // A fresh target name for a source name, unique among `names`.
    std::string NewTargetName(const std::string& name, std::string_view suffix, TUniqueNames& names);
    TableColumns& ColumnsOf(const std::string& table);
    const TableColumns* FindColumnsOf(const std::string& table) const;

    // The column map shared by all tables is only read from older files, whose names were matched without
    // regard to letter case when they were made.
    TNameList m_columnMap{TNameList::KeyEnd::LastEquals, TNameList::Match::ExactThenIgnoreCase};
    TNameList m_columnReverseMap{TNameList::KeyEnd::FirstEquals, TNameList::Match::ExactThenIgnoreCase};
    TConvertInfo* m_owner;
    TNameList m_tableMap{TNameList::KeyEnd::LastEquals, TNameList::Match::Exact};
    TNameList m_tableReverseMap{TNameList::KeyEnd::FirstEquals, TNameList::Match::ExactThenIgnoreCase};
    TUniqueNames m_tableNames;
    TUniqueNames m_objectNames;
    std::vector<std::unique_ptr<TableColumns>> m_tableColumns;   // in the order tables were first met
    std::unordered_map<std::string, size_t> m_tableColumnIndex;  // source table -> position
    std::vector<std::string> m_reservedWords;                    // sorted without regard to letter case
    TMapMethods m_methods{mmUnderscores};
    int m_placeholderCounter = 0;
    std::string m_notice;
};

}  // namespace tessel
