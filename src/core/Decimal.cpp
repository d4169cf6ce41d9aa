/*
 * Reads, compares and prints exact decimal numbers kept as digit text. parse only splits the text
 * into a sign and into whole and fraction views over the caller's string. isZero, compare and
 * toScaled strip leading whole zeros and trailing fraction zeros as they go, so "007.50" and "7.5"
 * behave alike. appendScaled works the other way, printing an integer magnitude at a decimal
 * scale.
 */
#include "core/Decimal.h"

#include <algorithm>

namespace tessel {

namespace {

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutLeadingZeros(std::string_view s) {
    while (!s.empty() && s.front() == '0') {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view withoutTrailingZeros(std::string_view s) {
    while (!s.empty() && s.back() == '0') {
        s.remove_suffix(1);
    }
    return s;
}

int sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
    Decimal d;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        d.m_negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    d.m_whole = text.substr(0, point);
    // With no point the fraction is empty, so "5" and "5." both give whole "5"; "." alone and a
    // bare sign fail below because both parts are empty.
    d.m_fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if ((d.m_whole.empty() && d.m_fraction.empty()) || !allDigits(d.m_whole) || !allDigits(d.m_fraction)) {
        return std::nullopt;
    }
    return d;
}

bool Decimal::isZero() const {
    return withoutLeadingZeros(m_whole).empty() && withoutTrailingZeros(m_fraction).empty();
}

void Decimal::appendTo(std::string& out) const {
    if (negative()) {
        out += '-';
    }
    if (m_whole.empty()) {
        out += '0';
    }
    out += m_whole;
    if (!m_fraction.empty()) {
        out += '.';
        out += m_fraction;
    }
}

std::string Decimal::toString() const {
    std::string out;
    appendTo(out);
    return out;
}

bool Decimal::toScaled(int64_t& mantissa, int& scale) const {
    const std::string_view whole = withoutLeadingZeros(m_whole);
    const std::string_view fraction = withoutTrailingZeros(m_fraction);
    // Leading zeros of the fraction count only when there is a whole part: 0.0001 is 1 digit at scale 4.
    const size_t significant = whole.empty() ? withoutLeadingZeros(fraction).size() : whole.size() + fraction.size();
    // Eighteen digits always fit an int64_t, so the sums below cannot overflow. Example: "12.3400"
    // keeps whole "12" and fraction "34", giving mantissa 1234 at scale 2.
    if (significant > 18 || fraction.size() > 18) {
        return false;
    }
    int64_t value = 0;
    for (char c : whole) {
        value = value * 10 + (c - '0');
    }
    for (char c : fraction) {
        value = value * 10 + (c - '0');
    }
    mantissa = negative() ? -value : value;
    scale = static_cast<int>(fraction.size());
    return true;
}

int Decimal::compare(const Decimal& other) const {
    // negative() is false for any zero, so "-0" and "0" go on to the magnitude test together.
    if (negative() != other.negative()) {
        return negative() ? -1 : 1;
    }
    const std::string_view wholeA = withoutLeadingZeros(m_whole);
    const std::string_view wholeB = withoutLeadingZeros(other.m_whole);
    int magnitude = 0;
    // With leading zeros gone, a longer whole part is the larger one; parts of equal length
    // compare digit by digit.
    if (wholeA.size() != wholeB.size()) {
        magnitude = wholeA.size() < wholeB.size() ? -1 : 1;
    } else if (int c = wholeA.compare(wholeB); c != 0) {
        magnitude = sign(c);
    } else {
        // Fractions line up from the left, so comparing them as text orders them by value: "5"
        // after "45", as 0.5 after 0.45.
        magnitude = sign(withoutTrailingZeros(m_fraction).compare(withoutTrailingZeros(other.m_fraction)));
    }
    return negative() ? -magnitude : magnitude;
}

void Decimal::appendScaled(std::string& out, bool negative, unsigned __int128 magnitude, int scale, bool trimZeros) {
    // 2^128 has 39 digits; a scale beyond that only adds zeros in front.
    char digits[80];
    scale = std::clamp(scale, 0, 76);
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    // Digits are stored least significant first, and padding to scale + 1 leaves at least one
    // whole digit: magnitude 5 at scale 2 fills "5","0","0" and prints "0.05".
    while (n <= scale) {
        digits[n++] = '0';
    }
    int fractionEnd = 0;  // digits[0..fractionEnd) are dropped trailing zeros
    if (trimZeros) {
        // The lowest stored digits are the last fraction digits, so skipping their zeros trims the
        // fraction: 1500 at scale 3 prints "1.5", or "1.500" without trimZeros.
        while (fractionEnd < scale && digits[fractionEnd] == '0') {
            ++fractionEnd;
        }
    }
    // A zero value is printed without "-" even when negative is set.
    const bool zero = std::all_of(digits + fractionEnd, digits + n, [](char c) { return c == '0'; });
    if (negative && !zero) {
        out += '-';
    }
    for (int i = n - 1; i >= scale; --i) {
        out += digits[i];
    }
    if (fractionEnd < scale) {
        out += '.';
        for (int i = scale - 1; i >= fractionEnd; --i) {
            out += digits[i];
        }
    }
}

int compareDecimalTexts(std::string_view a, std::string_view b) {
    const auto x = Decimal::parse(a);
    const auto y = Decimal::parse(b);
    if (x && y) {
        return x->compare(*y);
    }
    // When only one side parses, that side orders after the other.
    if (x || y) {
        return x ? 1 : -1;
    }
    return sign(a.compare(b));
}

}  // namespace tessel
