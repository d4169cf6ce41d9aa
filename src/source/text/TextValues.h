#pragma once

#include <string_view>

#include "source/Variant.h"

namespace tessel::source::text {

// How the values of a text column are read.
enum class ValueKind { Boolean, Byte, Short, Long, Currency, Single, Double, DateTime, Text };

// Converts the text of one field into `out`. Text is taken as it stands; every other kind ignores blanks
// around the value and reads a blank value as NULL. False when the text is no value of that kind (out is
// then unspecified).
bool convertValue(ValueKind kind, std::string_view text, Variant& out);

// Orders two non-NULL values of one kind: negative, 0 or positive.
int compareValues(ValueKind kind, const Variant& a, const Variant& b);

}  // namespace tessel::source::text
