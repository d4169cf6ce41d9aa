#pragma once

#include <string>
#include <string_view>

#include "source/Variant.h"

namespace tessel::source::text {

// How the values of a text column are read.
enum class ValueKind { Boolean, Byte, Short, Long, Currency, Single, Double, DateTime, Text };

// How a file writes numbers of one kind: the decimal symbol, the thousands symbol between groups of three
// digits (empty: none) and the most digits after the decimal symbol (-1: any).
struct NumberStyle {
    std::string decimalSymbol = ".";
    std::string thousandSymbol;
    int digits = -1;

    bool plain() const { return decimalSymbol == "." && thousandSymbol.empty() && digits < 0; }
};

// How a file writes its numbers and dates (the number, currency and DateTimeFormat keys of its section in
// Schema.ini).
struct ValueFormat {
    NumberStyle number;          // Byte, Short, Long, Single and Double values
    NumberStyle currency;        // Currency values
    std::string currencySymbol;  // may stand before or after a Currency value, on either side of its sign
    // The text driver's format letters: d, dd, m, mm, yy, yyyy, h, hh, n, nn (an m right after h counts as
    // minutes too), s, ss, AM/PM; anything else must stand as written. Empty: yyyy-mm-dd [hh:nn[:ss]].
    std::string dateTimeFormat;
};

// Converts the text of one field into `out`. Text is taken as it stands; every other kind ignores blanks
// around the value and reads a blank value as NULL. False when the text is no value of that kind (out is
// then unspecified). A date in the ISO form (yyyy-mm-dd) is read whatever the format says. A Currency value is
// exact (a decimal, never a double) and may be negative as -1, 1- or (1).
bool convertValue(ValueKind kind, std::string_view text, Variant& out, const ValueFormat& format = {});
// The same with a scratch text of the caller's that a row set keeps from row to row.
bool convertValue(ValueKind kind, std::string_view text, Variant& out, const ValueFormat& format, std::string& scratch);

}  // namespace tessel::source::text
