#include "source/text/TextValues.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>

#include "core/Decimal.h"
#include "core/Strings.h"
#include "text/TextCuts.h"

namespace tessel::source::text {

namespace {

bool allDigits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A whole number, optionally signed, optionally with a fraction of zeros ("12.00").
bool parseWhole(std::string_view s, int64_t& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    size_t dot = s.find('.');
    if (dot != std::string_view::npos) {
        std::string_view fraction = s.substr(dot + 1);
        if (!allDigits(fraction) || fraction.find_first_not_of('0') != std::string_view::npos) {
            return false;
        }
        s = s.substr(0, dot);
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool parseRanged(std::string_view s, int64_t low, int64_t high, Variant& out) {
    int64_t v = 0;
    if (!parseWhole(s, v) || v < low || v > high) {
        return false;
    }
    out.setInt(v);
    return true;
}

bool parseBoolean(std::string_view s, Variant& out) {
    static constexpr std::string_view kTrue[] = {"true", "yes", "on"};
    static constexpr std::string_view kFalse[] = {"false", "no", "off"};
    for (auto t : kTrue) {
        if (equalsIgnoreCase(s, t)) {
            out.setBool(true);
            return true;
        }
    }
    for (auto f : kFalse) {
        if (equalsIgnoreCase(s, f)) {
            out.setBool(false);
            return true;
        }
    }
    int64_t v = 0;
    if (!parseWhole(s, v)) {
        return false;
    }
    out.setBool(v != 0);
    return true;
}

// An exact decimal, kept as text in the form the variant expects.
bool parseDecimal(std::string_view s, Variant& out) {
    const auto decimal = Decimal::parse(s);
    if (!decimal) {
        return false;
    }
    decimal->appendTo(out.textBuffer(Variant::Kind::Decimal));
    return true;
}

bool parseFloating(std::string_view s, double limit, Variant& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || std::fabs(v) > limit) {
        return false;
    }
    out.setDouble(v);
    return true;
}

// Reads 1 to maxDigits digits.
bool readNumber(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits, int& out) {
    size_t start = pos;
    out = 0;
    while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        out = out * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos - start >= minDigits;
}

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// hh:nn[:ss[.ffffff]] from pos to the end of s.
bool parseTime(std::string_view s, size_t pos, DateTime& dt) {
    if (!readNumber(s, pos, 1, 2, dt.hour) || pos >= s.size() || s[pos] != ':') {
        return false;
    }
    ++pos;
    if (!readNumber(s, pos, 2, 2, dt.minute)) {
        return false;
    }
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!readNumber(s, pos, 2, 2, dt.second)) {
            return false;
        }
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            size_t start = pos;
            int fraction = 0;
            if (!readNumber(s, pos, 1, 6, fraction)) {
                return false;
            }
            for (size_t digits = pos - start; digits < 6; ++digits) {
                fraction *= 10;
            }
            dt.microsecond = fraction;
        }
    }
    return pos == s.size() && dt.hour < 24 && dt.minute < 60 && dt.second < 60;
}

// yyyy-mm-dd (or with "/" or "."), optionally followed by a blank or "T" and a time; or a time alone.
bool parseDateTime(std::string_view s, Variant& out) {
    DateTime dt;
    size_t pos = 0;
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon > 2) {
        if (!readNumber(s, pos, 4, 4, dt.year) || pos >= s.size()) {
            return false;
        }
        const char separator = s[pos];
        if (separator != '-' && separator != '/' && separator != '.') {
            return false;
        }
        ++pos;
        if (!readNumber(s, pos, 1, 2, dt.month) || pos >= s.size() || s[pos] != separator) {
            return false;
        }
        ++pos;
        if (!readNumber(s, pos, 1, 2, dt.day)) {
            return false;
        }
        if (dt.year < 1 || dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > daysInMonth(dt.year, dt.month)) {
            return false;
        }
        if (pos < s.size()) {
            if (s[pos] != ' ' && s[pos] != 'T') {
                return false;
            }
            ++pos;
            if (!parseTime(s, pos, dt)) {
                return false;
            }
        }
    } else if (!parseTime(s, 0, dt)) {
        return false;
    }
    out.setDateTime(dt);
    return true;
}

template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

bool convertValue(ValueKind kind, std::string_view text, Variant& out) {
    if (kind == ValueKind::Text) {
        out.setText(text);
        return true;
    }
    text = trimBlanks(text);
    if (text.empty()) {
        out.setNull();
        return true;
    }
    switch (kind) {
        case ValueKind::Boolean:
            return parseBoolean(text, out);
        case ValueKind::Byte:
            return parseRanged(text, 0, 255, out);
        case ValueKind::Short:
            return parseRanged(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), out);
        case ValueKind::Long:
            return parseRanged(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), out);
        case ValueKind::Currency:
            return parseDecimal(text, out);
        case ValueKind::Single:
            return parseFloating(text, std::numeric_limits<float>::max(), out);
        case ValueKind::Double:
            return parseFloating(text, std::numeric_limits<double>::max(), out);
        case ValueKind::DateTime:
            return parseDateTime(text, out);
        case ValueKind::Text:
            break;
    }
    return false;
}

int compareValues(ValueKind kind, const Variant& a, const Variant& b) {
    switch (kind) {
        case ValueKind::Boolean:
        case ValueKind::Byte:
        case ValueKind::Short:
        case ValueKind::Long:
            return threeWay(a.intValue(), b.intValue());
        case ValueKind::Currency:
            return compareDecimalTexts(a.stringValue(), b.stringValue());
        case ValueKind::Single:
        case ValueKind::Double:
            return threeWay(a.doubleValue(), b.doubleValue());
        case ValueKind::DateTime: {
            const DateTime& x = a.dateTimeValue();
            const DateTime& y = b.dateTimeValue();
            return threeWay(std::tie(x.year, x.month, x.day, x.hour, x.minute, x.second, x.microsecond),
                            std::tie(y.year, y.month, y.day, y.hour, y.minute, y.second, y.microsecond));
        }
        case ValueKind::Text:
            break;
    }
    return threeWay(a.stringValue(), b.stringValue());
}

}  // namespace tessel::source::text
