#pragma once

// Dates and times written as text, as sources hand them over where no typed value is to be had: text files,
// SQLite (which keeps a date as whatever text a row put there), the text form of an ODBC time.

#include <cstddef>
#include <string_view>

#include "source/Variant.h"

namespace tessel::source {

// yyyy-mm-dd (or with "/" or "." between the parts), optionally followed by a blank or "T" and a time; or a
// time alone, hh:nn[:ss[.fraction]], which keeps the date 1899-12-30. The whole text must be that and a real
// date and time of day; false for anything else (out is then unspecified).
bool parseIsoDateTime(std::string_view text, DateTime& out);

// Pieces for readers of other layouts. Each reads from pos and moves pos past what it read.
// minDigits to maxDigits decimal digits.
bool readDigits(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits, int& out);
// One to nine fraction digits of a second, cut (never rounded) to microseconds.
bool readFraction(std::string_view s, size_t& pos, int& microseconds);
int daysInMonth(int year, int month);

}  // namespace tessel::source
