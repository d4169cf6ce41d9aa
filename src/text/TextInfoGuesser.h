#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/TextModelUnit.h"

namespace tessel {

// The type state of a guessed column.
enum TFieldType { ftUnknown, ftString, ftInteger, ftBoolean, ftFloat, ftDateTime };
// The tests that classify one value.
enum TValueTest { vtIsBoolean, vtNotBoolean, vtNotNumeric, vtIsFloat, vtIsDate, vtIsInteger };

// Proposes the column definitions of a text file from its beginning: a name, a type and a width per column.
// The layout (delimited or fixed, separator, header) comes from the description.
class TTextInfoGuesser {
  public:
    TTextInfo* TextInfo = nullptr;
    int MaxSampleLines = 64;
    std::string Encoding;  // the file's character set (an iconv name); empty reads it as it is
    std::vector<std::string> Names;
    std::vector<TFieldType> Types;
    std::vector<int> Widths;

    // Reads the header and at most MaxSampleLines + 1 data lines and replaces the description's column
    // definitions. A file that cannot be read fails with EInOutError and leaves the description's columns as
    // they were.
    void Execute();
    // The fields of one line by the description's layout: no quoting, a trailing separator gives no field.
    void SplitLine(std::string_view line, std::vector<std::string>& values) const;
    // Every column unknown; widths from the fixed-width definitions, or 0.
    void InitColumns();
    void UpdateTypes(const std::vector<std::string>& values);
    void UpdateWidths(const std::vector<std::string>& values);

    static bool ValueMatches(std::string_view value, TValueTest test);
    static std::string TypeName(TFieldType type);
    // The next type state of a column in state `from` that meets `value`.
    static TFieldType NextType(TFieldType from, std::string_view value);
};

}  // namespace tessel
