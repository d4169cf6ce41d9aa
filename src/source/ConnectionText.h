#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::source {

// A connection text in the OLE DB form the wizard and script files use: key=value pairs separated by ";"
// or by line breaks, values possibly wrapped in braces or double quotes ("Driver={SQLite3};").
class ConnectionText {
  public:
    struct Entry {
        std::string key;    // as written, trimmed
        std::string value;  // trimmed, braces or quotes removed
        // Where the value stands in the parsed text, from its first to its last character with wrapping
        // braces or quotes included (equal when the entry has no value): for rewriting a value in place.
        size_t valueBegin = 0;
        size_t valueEnd = 0;
    };

    static ConnectionText parse(std::string_view text);
    // A value as it may stand after "key=" and parse back as it is: wrapped in braces when it holds a ";", a
    // brace or a line break, or starts or ends with a quote or a blank, so that no file name can end its entry
    // early and add a key of its own; else as it is.
    static std::string quoteValue(std::string_view value);
    // A value always in braces (a closing brace doubled), as ODBC writes driver names.
    static std::string braced(std::string_view value);

    // The value of the first entry whose key matches without regard to case.
    std::optional<std::string> get(std::string_view key) const;
    std::string value(std::string_view key) const { return get(key).value_or(std::string()); }
    bool has(std::string_view key) const { return get(key).has_value(); }
    const std::vector<Entry>& entries() const { return m_entries; }

  private:
    std::vector<Entry> m_entries;
};

}  // namespace tessel::source
