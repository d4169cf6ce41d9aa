#pragma once

// Doubles as SQL text that the engine reads back to the same bits.
//
// The engine does not read a number literal the way a correctly rounded parser does: it gathers the digits
// into a double one by one, then divides (or multiplies) once by a power of ten that it builds from two
// tabled powers, and it refuses a literal whose power of ten passes 308. A shortest round-trip text therefore
// does not always come back as the same double (1e-292 does not, 5e-324 is refused), so each text written is
// first read back here by the engine's rule, and a value without such a text is written as an exact product.

#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// The double the engine makes of a number literal ("[-]digits[.digits][e[+-]digits]"); nothing where it
// refuses the literal (not a number, or out of range).
std::optional<double> EngineDoubleOf(std::string_view literal);

// Appends an SQL expression that the engine evaluates to exactly `value`: the shortest digits with an
// exponent where they read back bit for bit, else 17 digits, else the exact product "M * POWER(2e0, k)"
// (subnormals, the smallest normal values). -0.0 keeps its sign. Returns false, appending nothing, for
// infinities and NaN, which no SQL expression of the engine yields.
bool AppendExactDouble(std::string& out, double value);

// Fails with an EConvertError naming the value when `value` is an infinity or NaN: no target column keeps
// those from SQL text, so both outputs refuse the row alike.
void RequireFiniteDouble(double value);

}  // namespace tessel
