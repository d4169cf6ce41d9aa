/*
 * Converts the text of one field into a Variant of the kind a column asks for. convertValue trims
 * blanks, reads an empty value as NULL and hands Currency to parseCurrency. When the section's
 * NumberStyle is not plain, other numeric kinds are first rewritten by normalizeNumber into a
 * plain form such as "-1234.5", so the kind parsers only ever see '.' as the decimal point and no
 * thousands symbols. Dates try the section's DateTimeFormat first and the ISO form after it. After
 * normalization the text being parsed is a view into the caller's scratch string.
 */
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

// True for an empty string, so parseWhole takes "12." as twelve with an empty zero fraction.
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
    // std::from_chars takes a leading '-' but not '+', so a single plus is dropped here; "++5"
    // still fails.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    size_t dot = s.find('.');
    if (dot != std::string_view::npos) {
        std::string_view fraction = s.substr(dot + 1);
        // Only a fraction of zeros is allowed: "12.00" reads as 12, while "12.50" and "12.5x"
        // fail.
        if (!allDigits(fraction) || fraction.find_first_not_of('0') != std::string_view::npos) {
            return false;
        }
        s = s.substr(0, dot);
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be consumed, and a value beyond int64_t fails through from_chars'
    // out-of-range error. A lone "+" leaves s empty and fails.
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool parseRanged(std::string_view s, int64_t low, int64_t high, Variant& out) {
    int64_t v = 0;
    // Bounds are inclusive and are checked after the zero fraction is dropped: for Byte, "255.0"
    // reads as 255 and "256" fails.
    if (!parseWhole(s, v) || v < low || v > high) {
        return false;
    }
    out.setInt(v);
    return true;
}

// The words match without regard to case, and any whole number is read after them: "2" is true and
// "0.00" is false.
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
    // The decimal's text is written into the variant's Decimal text buffer, so the value stays
    // exact and no double is involved.
    decimal->appendTo(out.textBuffer(Variant::Kind::Decimal));
    return true;
}

bool parseFloating(std::string_view s, double limit, Variant& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan", so isfinite rejects them. The limit makes a Single
    // fail on a value such as 1e39, which is beyond float's maximum even though it fits a double.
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
    // f walks the format and pos walks the value in step, and each format field consumes its
    // digits from the value.
    while (f < format.size()) {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(format[f])));
        if (startsWithIgnoreCase(format.substr(f), "am/pm") || startsWithIgnoreCase(format.substr(f), "ampm")) {
            // "AM/PM" uses five format characters and "AMPM" four. The value must hold "am" or
            // "pm" at that point, without regard to case.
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
                // Two or fewer y's read exactly two digits; three or more read exactly four, so
                // "yyy" behaves like "yyyy".
                if (!readDigits(s, pos, count <= 2 ? 2 : 4, count <= 2 ? 2 : 4, value)) {
                    return false;
                }
                // Two-digit years pivot at 30: 29 becomes 2029 and 30 becomes 1930.
                dt.year = count <= 2 ? (value < 30 ? 2000 + value : 1900 + value) : value;
                hasDate = true;
            } else {
                // Every other field reads one or two digits whatever its letter count, so "d"
                // reads both "5" and "05".
                if (!readDigits(s, pos, 1, 2, value)) {
                    return false;
                }
                // previous keeps the last field across literals, so in "hh:mm" the m after the
                // colon still counts as minutes.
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
                        // A fraction is read only when '.' or ',' is followed by a digit.
                        // Otherwise the dot is left for the format's own literal to match.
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
            // With format "d/m/yyyy hh:nn", the value "5/1/2024" stops at the blank and is read as
            // a date without a time.
            break;
        }
        // Any other literal must match the value's character exactly, with case counting.
        if (pos >= s.size() || s[pos] != format[f]) {
            return false;
        }
        ++pos;
        ++f;
    }
    // Text left over after the format is used up fails the value.
    if (pos != s.size()) {
        return false;
    }
    if (hasAmPm) {
        if (dt.hour < 1 || dt.hour > 12) {
            return false;
        }
        // Twelve-hour clock: 12 am becomes 0, 12 pm stays 12 and 1 pm becomes 13. An hour of 0 or
        // 13 with AM/PM fails.
        dt.hour = dt.hour % 12 + (pm ? 12 : 0);
    }
    // The calendar is checked only when some date field was read, so a time-only format skips it.
    // daysInMonth rejects, for example, day 31 in a 30-day month.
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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Writes s into `out` in the form the parsers read ("-1234.5", an exponent kept where one is allowed) when it is
// a number as `style` writes them: an optional sign (where allowed), digits in groups of three between
// thousands symbols (the first group one to three digits), and at most style.digits digits after the decimal
// symbol. False for anything else.
bool normalizeNumber(std::string_view s, const NumberStyle& style, bool sign, bool exponent, std::string& out) {
    out.clear();
    size_t pos = 0;
    if (sign && pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        if (s[pos] == '-') {
            out += '-';
        }
        ++pos;
    }
    size_t intDigits = 0;
    size_t group = 0;
    bool grouped = false;
    for (;;) {
        if (pos < s.size() && isDigit(s[pos])) {
            out += s[pos++];
            ++intDigits;
            ++group;
        } else if (!style.thousandSymbol.empty() && s.substr(pos).starts_with(style.thousandSymbol)) {
            // group == 0 rejects a leading or doubled thousands symbol, and group > 3 rejects a
            // first group that is too long. After the first symbol, every group must have exactly
            // three digits.
            if (group == 0 || group > 3 || (grouped && group != 3)) {
                return false;
            }
            grouped = true;
            group = 0;
            pos += style.thousandSymbol.size();
        } else {
            break;
        }
    }
    // The group before the decimal symbol must be complete too: "1,23" fails.
    if (grouped && group != 3) {
        return false;
    }
    size_t fractionDigits = 0;
    if (s.substr(pos).starts_with(style.decimalSymbol)) {
        pos += style.decimalSymbol.size();
        out += '.';
        while (pos < s.size() && isDigit(s[pos])) {
            out += s[pos++];
            ++fractionDigits;
        }
        if (fractionDigits == 0) {
            // "5." becomes "5". ".5" keeps its leading dot with no integer digits.
            out.pop_back();
        }
    }
    // At least one digit is required, so a lone sign or decimal symbol fails.
    if (intDigits + fractionDigits == 0) {
        return false;
    }
    // With digits = 2, "1.234" fails, while "1.2" passes.
    if (style.digits >= 0 && fractionDigits > static_cast<size_t>(style.digits)) {
        return false;
    }
    // The exponent is only allowed for Single and Double, is copied as written and needs at least
    // one digit: "1e" and "1e+" fail.
    if (exponent && pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        out += s[pos++];
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            out += s[pos++];
        }
        const size_t start = pos;
        while (pos < s.size() && isDigit(s[pos])) {
            out += s[pos++];
        }
        if (pos == start) {
            return false;
        }
    }
    // Anything left over, such as a currency symbol or a second sign, fails the number.
    return pos == s.size();
}

// A currency value: the symbol may stand before or after it, on either side of its sign; the sign may lead,
// trail, or be parentheses around it all ("-€ 5", "€-5", "5 €-", "(5 €)"). Each of them counts once.
bool parseCurrency(std::string_view s, const ValueFormat& format, std::string& scratch, Variant& out) {
    bool negative = false;
    bool signSeen = false;
    // An empty currency symbol counts as already seen, so starts_with("") never strips anything.
    bool symbolSeen = format.currencySymbol.empty();
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        negative = true;
        signSeen = true;
        s = trimBlanks(s.substr(1, s.size() - 2));
    }
    // The loop repeats until nothing changes, so the sign and the symbol may come in either order.
    // Trace "5 €-": the trailing '-' is stripped first, then " €" at the end, leaving "5", and the
    // next pass changes nothing.
    for (bool changed = true; changed && !s.empty();) {
        changed = false;
        // Once parentheses have set the sign, a second sign is not stripped: "(-5)" reaches
        // normalizeNumber with its '-' still there and fails.
        if (!signSeen && (s.front() == '-' || s.front() == '+')) {
            negative = s.front() == '-';
            signSeen = changed = true;
            s = trimBlanks(s.substr(1));
        } else if (!signSeen && s.back() == '-') {
            negative = signSeen = changed = true;
            s = trimBlanks(s.substr(0, s.size() - 1));
        }
        if (!symbolSeen && s.starts_with(format.currencySymbol)) {
            symbolSeen = changed = true;
            s = trimBlanks(s.substr(format.currencySymbol.size()));
        } else if (!symbolSeen && s.ends_with(format.currencySymbol)) {
            symbolSeen = changed = true;
            s = trimBlanks(s.substr(0, s.size() - format.currencySymbol.size()));
        }
    }
    // Signs are handled here, so normalizeNumber gets sign = false, and currency takes no
    // exponent. The '-' is put back before the exact decimal is parsed.
    if (!normalizeNumber(s, format.currency, false, false, scratch)) {
        return false;
    }
    if (negative) {
        scratch.insert(scratch.begin(), '-');
    }
    return parseDecimal(scratch, out);
}

}  // namespace

// This form uses a fresh scratch string on each call.
bool convertValue(ValueKind kind, std::string_view text, Variant& out, const ValueFormat& format) {
    std::string scratch;
    return convertValue(kind, text, out, format, scratch);
}

bool convertValue(ValueKind kind, std::string_view text, Variant& out, const ValueFormat& format, std::string& number) {
    // Text keeps its blanks, and an empty field stays an empty string rather than NULL.
    if (kind == ValueKind::Text) {
        out.setText(text);
        return true;
    }
    text = trimBlanks(text);
    if (text.empty()) {
        out.setNull();
        return true;
    }
    if (kind == ValueKind::Currency) {
        return parseCurrency(text, format, number, out);
    }
    // Boolean and DateTime are never normalized. Byte, Short and Long may take a sign but no
    // exponent.
    const bool numeric = kind != ValueKind::Boolean && kind != ValueKind::DateTime;
    // With a plain style the text goes straight to the parsers, so a plain Long column rejects
    // "1,234" in parseWhole.
    if (numeric && !format.number.plain()) {
        const bool floating = kind == ValueKind::Single || kind == ValueKind::Double;
        if (!normalizeNumber(text, format.number, true, floating, number)) {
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
        case ValueKind::Single:
            return parseFloating(text, std::numeric_limits<float>::max(), out);
        case ValueKind::Double:
            return parseFloating(text, std::numeric_limits<double>::max(), out);
        case ValueKind::DateTime:
            // A value the section's format does not read still gets a try in the ISO form.
            if (!format.dateTimeFormat.empty() && parseFormattedDateTime(text, format.dateTimeFormat, out)) {
                return true;
            }
            return parseDateTime(text, out);
        case ValueKind::Currency:  // read above
        case ValueKind::Text:
            break;
    }
    // Only Currency and Text reach this point, and both are handled above.
    return false;
}

}  // namespace tessel::source::text
