#pragma once

#include <string>
#include <string_view>

#include "source/Variant.h"

namespace tessel::source::text {

// How the values of a text column are read.
enum class ValueKind { Boolean, Byte, Short, Long, Currency, Single, Double, DateTime, Text };

// How a file writes its numbers and dates (the keys DecimalSymbol, CurrencySymbol and DateTimeFormat of its
// section in Schema.ini). NumberDigits and CurrencyDigits say how many fraction digits a writer puts; a
// reader takes every digit there is, so they change nothing here.
struct ValueFormat {
    char decimalSymbol = '.';
    std::string currencySymbol;  // may stand before or after a Currency value
    // The text driver's format letters: d, dd, m, mm, yy, yyyy, h, hh, n, nn (an m right after h counts as
    // minutes too), s, ss, AM/PM; anything else must stand as written. Empty: yyyy-mm-dd [hh:nn[:ss]].
    std::string dateTimeFormat;
};

// Converts the text of one field into `out`. Text is taken as it stands; every other kind ignores blanks
// around the value and reads a blank value as NULL. False when the text is no value of that kind (out is
// then unspecified). A date in the ISO form (yyyy-mm-dd) is read whatever the format says.
bool convertValue(ValueKind kind, std::string_view text, Variant& out, const ValueFormat& format = {});

}  // namespace tessel::source::text
