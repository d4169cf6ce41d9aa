#pragma once

// The "Schema.ini" of a folder of text files as the text reader reads it: strictly. Every line must be a
// section header, a key=value line inside a section, a comment or blank; every key must be one the text
// driver documents, and every value one it allows. A mistake is an error that names the file, the line, the
// section, the key and what is allowed, never a setting quietly ignored.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"
#include "text/TextModelUnit.h"

namespace tessel {

// A Schema.ini line that cannot be read: "FILE, line N, section [S]: what is wrong".
class ESchemaIniError : public Exception {
  public:
    explicit ESchemaIniError(const std::string& message) : Exception(message, "ESchemaIniError") {}
};

struct SchemaKey {
    std::string key;  // as written
    std::string value;
    size_t line = 0;
};

struct SchemaSection {
    std::string name;
    size_t line = 0;
    std::vector<SchemaKey> keys;  // in file order, no key twice

    // The key of this name, letter case aside; nullptr when the section does not hold it.
    const SchemaKey* find(std::string_view key) const;
};

class SchemaIniFile {
  public:
    SchemaIniFile() = default;
    // Reads the file as IniFile does (UTF-8, else Windows-1252). A missing file reads as one without sections.
    // Fails with ESchemaIniError for a line that is no header, key=value, comment (";") or blank line, a key
    // outside a section, and a section or a key that comes twice.
    static SchemaIniFile load(const std::filesystem::path& path);
    static SchemaIniFile parse(std::string_view text, std::string fileName);

    const std::string& fileName() const { return m_fileName; }
    const std::vector<SchemaSection>& sections() const { return m_sections; }
    // The section of this name, letter case aside; nullptr when there is none.
    const SchemaSection* section(std::string_view name) const;

    // "FILE, line N, section [S]: problem": the text of every error about a line of this file.
    std::string where(size_t line, std::string_view section) const;

  private:
    std::string m_fileName;
    std::vector<SchemaSection> m_sections;
};

// How one text file is laid out and writes its values, as its section says; every key checked.
struct TextFileSchema {
    struct Column {
        std::string name;  // without the double quotes it may be written in
        std::string type;  // as written
        int width = 0;     // 0 when the definition has none
        size_t line = 0;
    };

    TDataLayout layout = dlDelimited;
    char separator = ',';  // delimited files; a section without Format is comma-separated
    char quote = '"';      // TextDelimiter; '\0' for none
    bool firstRowHasNames = true;
    std::string characterSet;    // as written; empty when not given
    std::string dateTimeFormat;  // empty when not given
    // Numbers: the decimal symbol and the most digits after it (-1: any).
    std::string decimalSymbol = ".";
    int numberDigits = -1;
    // Currency values: the symbol that may stand beside them, their decimal and thousands symbols (the
    // thousands symbol is empty for none) and the most digits after the decimal symbol (-1: any). Without
    // keys of their own they follow the number settings; a decimal comma brings "." as thousands symbol.
    std::string currencySymbol;
    std::string currencyDecimalSymbol = ".";
    std::string currencyThousandSymbol;
    int currencyDigits = -1;
    std::vector<Column> columns;  // Col1, Col2, ... in order; empty: the columns are to be guessed
};

// Reads and checks one section. typeNames: the column data types the reader knows (letter case aside).
// Fails with ESchemaIniError naming the line of the first mistake: an unknown key (with the closest known
// one), a value that is not allowed (with the allowed ones), column keys with a gap, keys that contradict
// each other, a fixed-width section without widths.
TextFileSchema readTextFileSchema(const SchemaIniFile& file, const SchemaSection& section,
                                  const std::vector<std::string_view>& typeNames);

// The keys of a section that say how a file writes its characters, quotes, numbers and dates, besides its
// layout and columns: a writer of the layout and columns keeps them as they are.
const std::vector<std::string_view>& schemaValueKeys();

// The number grouping that goes with a decimal symbol: "." beside a decimal comma, none beside any other.
std::string thousandsSymbolFor(std::string_view decimalSymbol);

}  // namespace tessel
