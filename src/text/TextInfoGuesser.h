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
    // Per column, the types (bits 1 << TFieldType) that some sampled value could not be read as.
    std::vector<unsigned> Misfits;

    // Reads the header and at most MaxSampleLines + 1 data lines and replaces the description's column
    // definitions. The type states judge a value by its characters only, so each column then takes the first of
    // its candidate types that reads every sampled value (FittedType). A file that cannot be read fails with
    // EInOutError and leaves the description's columns as they were.
    void Execute();
    // Whether the first line reads as field names over the lines below it: every field of it a distinct,
    // non-empty text that reads as no number, date or truth value, and either a column below holds such
    // values or every first field starts like a name. A file that cannot be read fails with EInOutError.
    bool FirstRowLooksLikeNames();
    // The fields of one line by the description's layout: no quoting, a trailing separator gives no field.
    void SplitLine(std::string_view line, std::vector<std::string>& values) const;
    // Every column unknown; widths from the fixed-width definitions, or 0.
    void InitColumns();
    // The type states and the misfits of the columns after one more line.
    void UpdateTypes(const std::vector<std::string>& values);
    void UpdateWidths(const std::vector<std::string>& values);

    static bool ValueMatches(std::string_view value, TValueTest test);
    // Whether a value reads as a value of the type the way the text source reads a column without number or
    // date settings: blanks around it ignored, an empty value read as NULL (which every type takes). A number
    // written with leading zeros (a code such as 00123 or 0012.50) would lose them, so it fits no number type.
    static bool ValueFits(std::string_view value, TFieldType type);
    // The first type that the state stands for and that no sampled value misfits: a truth value column is
    // Bit or text, an integer column Integer, Float or text, a date column DateTime, Integer, Float or text.
    static TFieldType FittedType(TFieldType state, unsigned misfits);
    static std::string TypeName(TFieldType type);
    // The next type state of a column in state `from` that meets `value`.
    static TFieldType NextType(TFieldType from, std::string_view value);
};

}  // namespace tessel
