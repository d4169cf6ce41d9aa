#include "source/text/TextValues.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "core/Decimal.h"
#include "core/Strings.h"
#include "source/DateTimeText.h"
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

bool parseDateTime(std::string_view s, Variant& out) {
    DateTime dt;
    if (!parseIsoDateTime(s, dt)) {
        return false;
    }
    out.setDateTime(dt);
    return true;
}

// A date-time in the text driver's format letters. Day, month, hour, minute and second take one or two
// digits whatever their letters' count, yy two digits (1930 to 2029), yyyy four. The time may be left off
// where the format's time part follows a blank, and seconds may carry a fraction.
bool parseFormattedDateTime(std::string_view s, std::string_view format, Variant& out) {
    DateTime dt;
    bool hasDate = false;
    bool pm = false;
    bool hasAmPm = false;
    size_t pos = 0;
    size_t f = 0;
    char previous = 0;  // the letter of the last field, to read an m after h as minutes
    while (f < format.size()) {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(format[f])));
        if (startsWithIgnoreCase(format.substr(f), "am/pm") || startsWithIgnoreCase(format.substr(f), "ampm")) {
            f += format[f + 2] == '/' ? 5 : 4;
            hasAmPm = true;
            if (startsWithIgnoreCase(s.substr(pos), "am") || startsWithIgnoreCase(s.substr(pos), "pm")) {
                pm = std::tolower(static_cast<unsigned char>(s[pos])) == 'p';
                pos += 2;
                continue;
            }
            return false;
        }
        if (letter == 'd' || letter == 'm' || letter == 'y' || letter == 'h' || letter == 'n' || letter == 's') {
            size_t count = 0;
            while (f < format.size() && std::tolower(static_cast<unsigned char>(format[f])) == letter) {
                ++count;
                ++f;
            }
            int value = 0;
            if (letter == 'y') {
                if (!readDigits(s, pos, count <= 2 ? 2 : 4, count <= 2 ? 2 : 4, value)) {
                    return false;
                }
                dt.year = count <= 2 ? (value < 30 ? 2000 + value : 1900 + value) : value;
                hasDate = true;
            } else {
                if (!readDigits(s, pos, 1, 2, value)) {
                    return false;
                }
                char field = letter == 'm' && previous == 'h' ? 'n' : letter;
                switch (field) {
                    case 'd':
                        dt.day = value;
                        hasDate = true;
                        break;
                    case 'm':
                        dt.month = value;
                        hasDate = true;
                        break;
                    case 'h':
                        dt.hour = value;
                        break;
                    case 'n':
                        dt.minute = value;
                        break;
                    default:
                        dt.second = value;
                        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',') && pos + 1 < s.size() &&
                            s[pos + 1] >= '0' && s[pos + 1] <= '9') {
                            if (!readFraction(s, ++pos, dt.microsecond)) {
                                return false;
                            }
                        }
                        break;
                }
                previous = field;
            }
            continue;
        }
        // A literal: a value that ends at a blank before the time part is a date alone.
        if (pos == s.size() && format[f] == ' ' && hasDate) {
            break;
        }
        if (pos >= s.size() || s[pos] != format[f]) {
            return false;
        }
        ++pos;
        ++f;
    }
    if (pos != s.size()) {
        return false;
    }
    if (hasAmPm) {
        if (dt.hour < 1 || dt.hour > 12) {
            return false;
        }
        dt.hour = dt.hour % 12 + (pm ? 12 : 0);
    }
    if (hasDate &&
        (dt.year < 1 || dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > daysInMonth(dt.year, dt.month))) {
        return false;
    }
    if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) {
        return false;
    }
    out.setDateTime(dt);
    return true;
}

// A number written with another decimal symbol, in the form the parsers read: the symbol becomes "."; a "."
// beside another symbol is refused rather than guessed (it may be a thousands separator).
bool withDecimalPoint(std::string_view s, char symbol, std::string& out) {
    out.assign(s);
    if (symbol == '.') {
        return true;
    }
    if (out.find('.') != std::string::npos) {
        return false;
    }
    for (char& c : out) {
        if (c == symbol) {
            c = '.';
        }
    }
    return true;
}

// A currency value without its symbol, before or after the number ("-€5" keeps its sign), blanks dropped.
std::string_view withoutCurrencySymbol(std::string_view s, std::string_view symbol, std::string& scratch) {
    if (symbol.empty()) {
        return s;
    }
    if (s.starts_with(symbol)) {
        s.remove_prefix(symbol.size());
    } else if (s.ends_with(symbol)) {
        s.remove_suffix(symbol.size());
    } else if (s.size() > symbol.size() && s.front() == '-' && s.substr(1).starts_with(symbol)) {
        scratch = "-";
        scratch += trimBlanks(s.substr(1 + symbol.size()));
        return scratch;
    }
    return trimBlanks(s);
}

}  // namespace

bool convertValue(ValueKind kind, std::string_view text, Variant& out, const ValueFormat& format) {
    if (kind == ValueKind::Text) {
        out.setText(text);
        return true;
    }
    text = trimBlanks(text);
    if (text.empty()) {
        out.setNull();
        return true;
    }
    std::string signedValue;
    if (kind == ValueKind::Currency) {
        text = withoutCurrencySymbol(text, format.currencySymbol, signedValue);
    }
    std::string number;
    const bool numeric = kind != ValueKind::Boolean && kind != ValueKind::DateTime;
    if (numeric && format.decimalSymbol != '.') {
        if (!withDecimalPoint(text, format.decimalSymbol, number)) {
            return false;
        }
        text = number;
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
            if (!format.dateTimeFormat.empty() && parseFormattedDateTime(text, format.dateTimeFormat, out)) {
                return true;
            }
            return parseDateTime(text, out);
        case ValueKind::Text:
            break;
    }
    return false;
}

}  // namespace tessel::source::text
