#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel {

// An INI file of "[section]" headers and key=value lines. Sections and keys match without regard to letter
// case; keys and values are trimmed; a value is read up to 2047 characters. Lines the file holds besides
// those (comments, blank lines) are kept as they are when the file is written again.
class IniFile {
  public:
    static constexpr size_t kMaxValueLength = 2047;
    using KeyValues = std::vector<std::pair<std::string, std::string>>;

    IniFile() = default;
    // Reads a file; a missing file reads as an empty one. A file that is no valid UTF-8 is read as
    // Windows-1252, the code page Windows programs write such files in.
    static IniFile load(const std::filesystem::path& path);
    // The text of an existing INI file as load reads it: UTF-8 without a byte-order mark.
    static std::string readText(const std::filesystem::path& path);
    static IniFile parse(std::string_view text);

    bool hasSection(std::string_view section) const;
    // The value of the first matching key in the first matching section; nothing when either is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Replaces every line of the section (all its keys) by these keys, in this order, where the section
    // stood, or at the end of the file when it did not exist.
    void replaceSection(std::string_view section, const KeyValues& keys);

    std::string text() const;  // lines ended by CR LF
    // Writes the file through a temporary file in the same folder, so that a failed write leaves the old file
    // whole. Fails with "Unable to write to %s".
    void save(const std::filesystem::path& path) const;

  private:
    // Index of the header line of the first section of this name, or npos.
    size_t findSection(std::string_view section) const;
    // One past the last line of the section whose header is at `header`.
    size_t sectionEnd(size_t header) const;

    std::vector<std::string> m_lines;
};

}  // namespace tessel
