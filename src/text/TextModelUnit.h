#pragma once

// The description of one text file as a table: its layout, separator, header flag and column definitions,
// read from and written to the file's section of the "Schema.ini" beside it.

#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"

namespace tessel {

// A file that cannot be opened or read; the message carries the system's reason.
class EInOutError : public Exception {
  public:
    explicit EInOutError(const std::string& message) : Exception(message, "EInOutError") {}
};

enum TDataLayout { dlDelimited, dlFixedWidth };
enum TFieldSeparator { fsSpace, fsTab, fsComma, fsSemiColon, fsDash };

// The character a separator stands for.
char SeparatorChar(TFieldSeparator separator);

// The parsed form of one column definition such as `Amount Float Width 12`.
struct TColInfo {
    std::string Name;  // a name written in double quotes keeps its quotes
    std::string DataType;
    int Width = 0;  // 0 when the definition has none
    std::string Extra;
};

// Tokens separated by blanks and tabs: name, data type, then "Width" n; anything else goes to Extra.
TColInfo ParseColumnDefinition(std::string_view text);
// Trims blanks and control characters; a result holding a blank is enclosed in double quotes, with every
// double quote inside doubled.
std::string QuoteIfSpaced(std::string_view text);

class TTextInfo {
  public:
    const std::string& TextFileName() const { return m_textFileName; }
    // Also sets SchemaFileName: the text file's folder followed by "Schema.ini".
    void SetTextFileName(std::string path);
    const std::string& SchemaFileName() const { return m_schemaFileName; }
    // The file name without its folder, extension kept: the name of the file's section.
    std::string TableName() const;

    TDataLayout DataLayout() const { return m_dataLayout; }
    void SetDataLayout(TDataLayout layout) { m_dataLayout = layout; }
    TFieldSeparator Separator() const { return m_separator; }
    void SetSeparator(TFieldSeparator separator) { m_separator = separator; }
    bool FirstRowHasNames() const { return m_firstRowHasNames; }
    void SetFirstRowHasNames(bool value) { m_firstRowHasNames = value; }
    // True when the description was proposed by the system rather than read from "Schema.ini".
    bool Guess() const { return m_guess; }
    void SetGuess(bool value) { m_guess = value; }

    // One column definition per column, in file order.
    std::vector<std::string>& SchemaColumns() { return m_schemaColumns; }
    const std::vector<std::string>& SchemaColumns() const { return m_schemaColumns; }

    // Reads the file's section of SchemaFileName; fails when that file does not exist or names an
    // unsupported delimiter.
    void LoadSchema();
    // Replaces the file's section of SchemaFileName (creating the file when needed); other sections stay.
    void SaveSchema() const;
    // Proposes the layout from the file's extension; leaves the columns alone.
    void GuessFromExtension();
    // Runs the layout guesser over the beginning of the file, filling SchemaColumns. encoding: the file's
    // character set as an iconv name (TextDecoder::encodingOf), empty to read it as it is.
    void GuessColumns(const std::string& encoding = {});
    // Sets FirstRowHasNames from the file's first lines under the current layout: ticked only when the first
    // line looks like field names (TTextInfoGuesser::FirstRowLooksLikeNames).
    void GuessFirstRowHasNames(const std::string& encoding = {});

  private:
    std::string m_textFileName;
    std::string m_schemaFileName = "Schema.ini";
    TDataLayout m_dataLayout = dlDelimited;
    TFieldSeparator m_separator = fsSpace;
    bool m_firstRowHasNames = false;
    bool m_guess = false;
    std::vector<std::string> m_schemaColumns;
};

}  // namespace tessel
