#pragma once

// TNameMap: turns source table and column names into target identifiers, remembers every pair, and keeps
// the way back from a target column name to its source column.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/ConvertInfoUnit.h"

namespace tessel {

// A notice for the user that asks for nothing and waits for nothing.
using TNoticeEvent = std::function<void(const std::string& text)>;

// Where a name map finds its reserved words, and who hears that they are missing.
struct TNameMapOptions {
    std::filesystem::path reservedWordsFile;  // empty: "reserved.txt" in the program's folder
    TNoticeEvent onNotice;                    // empty: the notice goes to standard error
};

// Lines "key=value", looked up by key without regard to letter case; the first matching line decides.
// Source names may hold "=" while generated identifiers never do, so a list keyed by source names takes its
// key up to the last "=" of a line and a list keyed by target names up to the first one.
class TNameList {
  public:
    enum class KeyEnd { FirstEquals, LastEquals };
    explicit TNameList(KeyEnd keyEnd) : m_keyEnd(keyEnd) {}

    // The value stored for key, or nothing when no line has that key.
    std::optional<std::string> value(std::string_view key) const;
    // Replaces the first line of this key, or appends a new one.
    void setValue(std::string_view key, std::string_view value);
    void clear();
    const std::vector<std::string>& lines() const { return m_lines; }
    void setLines(std::vector<std::string> lines);

  private:
    // Position of the "=" that ends the line's key, or npos.
    size_t keyEnd(std::string_view line) const;
    void indexLine(size_t lineIndex);

    KeyEnd m_keyEnd;
    std::vector<std::string> m_lines;
    std::unordered_map<std::string, size_t> m_index;  // key in lower case -> first line with that key
};

class TNameMap {
  public:
    // Loads the reserved words once; a missing file is reported through options.onNotice and turns the
    // keyword checks off for the map's lifetime.
    explicit TNameMap(TConvertInfo& owner, const TNameMapOptions& options = {});

    // Empties the four maps; the reserved words stay.
    void Clear();
    std::string MapColumn(const std::string& name);
    std::string MapTable(const std::string& name);
    // The source column of a target column name; the name itself when the map has none.
    std::string SourceColumn(const std::string& targetName) const;

    // The maps as one comma list of four comma lists: column map, column reverse map, table map, table
    // reverse map. Loading empties the maps and fills those present; methods and reserved words stay.
    std::string SaveToText() const;
    void LoadFromText(std::string_view text);

    bool IsReservedWord(std::string_view word) const;
    static bool IsValidIdentifier(std::string_view name);
    std::string MakeIdentifier(std::string_view name, std::string_view suffix);
    std::string ReplaceNonIdentifierCharacters(std::string_view name, std::string_view replacement);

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

  private:
    void LoadReservedWords(const TNameMapOptions& options);
    std::string Map(TNameList& map, TNameList& reverseMap, const std::string& name, std::string_view suffix);

    TNameList m_columnMap{TNameList::KeyEnd::LastEquals};
    TNameList m_columnReverseMap{TNameList::KeyEnd::FirstEquals};
    TConvertInfo* m_owner;
    TNameList m_tableMap{TNameList::KeyEnd::LastEquals};
    TNameList m_tableReverseMap{TNameList::KeyEnd::FirstEquals};
    std::vector<std::string> m_reservedWords;  // sorted without regard to letter case
    TMapMethods m_methods{mmUnderscores};
    int m_placeholderCounter = 0;
};

}  // namespace tessel
