/*
 * Copies how the engine turns a number literal into a double, and uses that copy to write doubles
 * as SQL text that reads back bit for bit. EngineDoubleOf gathers the digits one at a time and
 * counts a decimal scale. It then applies one power of ten from enginePowerOfTen.
 * AppendExactDouble offers candidate texts to appendIfExact, which keeps a text only if
 * EngineDoubleOf gives back the same bits; otherwise it writes an exact power-of-two product.
 */
#include "core/DoubleLiteral.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Exception.h"

namespace tessel {

namespace {

// The engine's power of ten for 0 <= scale <= 308: one of 1e0, 1e32, ... 1e288 times one of 1e0 ... 1e31,
// each tabled as the nearest double, multiplied once.
double enginePowerOfTen(int scale) {
    static constexpr double kUpper[] = {1e0, 1e32, 1e64, 1e96, 1e128, 1e160, 1e192, 1e224, 1e256, 1e288};
    static constexpr double kLower[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                                        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                                        1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
    // The scale splits into a multiple of 32 and a remainder: 40 gives kUpper[1] * kLower[8], that
    // is 1e32 * 1e8.
    return kUpper[scale >> 5] * kLower[scale & 0x1F];
}

constexpr int kMaxDecimalExponent = 308;

bool sameBits(double a, double b) {
    // Compares bits, not values, so -0.0 and 0.0 differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool appendIfExact(std::string& out, double value, const char* begin, const char* end) {
    const std::string_view text(begin, static_cast<size_t>(end - begin));
    const auto back = EngineDoubleOf(text);
    if (!back || !sameBits(*back, value)) {
        return false;
    }
    out += text;
    return true;
}

}  // namespace

std::optional<double> EngineDoubleOf(std::string_view literal) {
    size_t i = 0;
    bool negative = false;
    if (i < literal.size() && (literal[i] == '-' || literal[i] == '+')) {
        negative = literal[i] == '-';
        ++i;
    }
    double value = 0;
    int scale = 0;
    bool digits = false;
    bool fraction = false;
    for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
        const char c = literal[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            value = value * 10. + (c - '0');
            // scale counts the digits after the point: "1.25" gives value 125 and scale 2.
            scale += fraction ? 1 : 0;
        } else if (c == '.' && !fraction) {
            fraction = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    if (i < literal.size()) {
        ++i;  // the exponent's letter
        bool negativeExponent = false;
        if (i < literal.size() && (literal[i] == '-' || literal[i] == '+')) {
            negativeExponent = literal[i] == '-';
            ++i;
        }
        if (i == literal.size()) {
            return std::nullopt;
        }
        int exponent = 0;
        for (; i < literal.size(); ++i) {
            // Once the exponent passes 3276, the literal is refused before another digit is added,
            // which keeps exponent * 10 within int; any exponent that large is out of range
            // anyway.
            if (literal[i] < '0' || literal[i] > '9' || exponent > 3276) {
                return std::nullopt;
            }
            exponent = exponent * 10 + (literal[i] - '0');
        }
        // A positive exponent lowers the scale: "1.25e1" ends with scale 1, so 125 is divided by
        // 10 to give 12.5.
        scale += negativeExponent ? exponent : -exponent;
    }
    if (scale > kMaxDecimalExponent || scale < -kMaxDecimalExponent) {
        return std::nullopt;
    }
    if (scale > 0) {
        value /= enginePowerOfTen(scale);
    } else if (scale < 0) {
        value *= enginePowerOfTen(-scale);
    }
    // Multiplying by a large power of ten can overflow even within the 308 limit; such a literal
    // is refused too.
    if (std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

bool AppendExactDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        return false;
    }
    if (value == 0) {
        out += std::signbit(value) ? "-0e0" : "0e0";
        return true;
    }
    char buf[64];
    // Always with an exponent: a whole number of 2^63 and above written as plain digits is no literal at all.
    if (auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        r.ec == std::errc() && appendIfExact(out, value, buf, r.ptr)) {
        return true;
    }
    if (auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 16);
        r.ec == std::errc() && appendIfExact(out, value, buf, r.ptr)) {
        return true;
    }
    // value = mantissa * 2^exponent exactly, the mantissa an integer below 2^53 (exact as a literal), 2^exponent
    // a double of its own (exponent >= -1074): their product is the value, with no rounding on the way.
    int binaryExponent = 0;
    std::frexp(value, &binaryExponent);
    // frexp gives value = m * 2^binaryExponent with 0.5 <= |m| < 1, so scaling by
    // 2^-(binaryExponent - 53) yields an integer below 2^53. The floor of -1074 keeps 2^exponent a
    // double of its own for subnormals.
    int exponent = std::max(binaryExponent - 53, -1074);
    auto mantissa = static_cast<int64_t>(std::ldexp(value, -exponent));
    // The mantissa is not zero because value is not, so the loop ends. It leaves the smallest odd
    // integer: 0.75 is written as "3 * POWER(2e0, -2)".
    while (mantissa % 2 == 0) {
        mantissa /= 2;
        ++exponent;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, mantissa);
    out.append(buf, r.ptr);
    out += " * POWER(2e0, ";
    r = std::to_chars(buf, buf + sizeof buf, exponent);
    out.append(buf, r.ptr);
    out += ')';
    return true;
}

void RequireFiniteDouble(double value) {
    if (std::isfinite(value)) {
        return;
    }
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    throw Exception("The value " + std::string(buf, r.ptr) + " cannot be stored: the target keeps no infinity or NaN",
                    "EConvertError");
}

}  // namespace tessel
