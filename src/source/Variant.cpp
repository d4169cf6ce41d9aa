/*
 * Implements the Variant value and its date arithmetic. Each setter retags the kind and overwrites
 * only the member that kind reads (m_int, m_double, m_text or m_dateTime), so the other members
 * keep stale data and every reader must switch on m_kind. The conversions parse the stored text
 * for Text and Decimal, and go through the OLE Automation number for DateTime. A DateTime that
 * came from an out-of-range OLE number keeps the raw double with m_oleNumber set: it prints and
 * converts as that number and fails only in dateTimeValue and toInt.
 */
#include "source/Variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/CivilDate.h"
#include "core/Exception.h"

namespace tessel::source {

// Each factory starts from a Null Variant and applies the matching setter, so a factory and its
// setter store a value the same way.
Variant Variant::fromBool(bool v) {
    Variant r;
    r.setBool(v);
    return r;
}
Variant Variant::fromInt(int64_t v) {
    Variant r;
    r.setInt(v);
    return r;
}
Variant Variant::fromDecimal(std::string_view decimalText) {
    Variant r;
    r.setDecimal(decimalText);
    return r;
}
Variant Variant::fromDouble(double v) {
    Variant r;
    r.setDouble(v);
    return r;
}
Variant Variant::fromText(std::string_view v) {
    Variant r;
    r.setText(v);
    return r;
}
Variant Variant::fromDateTime(const DateTime& v) {
    Variant r;
    r.setDateTime(v);
    return r;
}
Variant Variant::fromBytes(std::string_view v) {
    Variant r;
    r.setBytes(v);
    return r;
}

// Boolean shares m_int with Integer as 0 or 1, which lets toBool, toInt and operator== handle both
// kinds through one member.
void Variant::setBool(bool v) {
    m_kind = Kind::Boolean;
    m_int = v ? 1 : 0;
}
void Variant::setInt(int64_t v) {
    m_kind = Kind::Integer;
    m_int = v;
}
void Variant::setDecimal(std::string_view decimalText) {
    m_kind = Kind::Decimal;
    m_text.assign(decimalText);
}
void Variant::setDouble(double v) {
    m_kind = Kind::Double;
    m_double = v;
}
void Variant::setText(std::string_view v) {
    m_kind = Kind::Text;
    m_text.assign(v);
}
void Variant::setDateTime(const DateTime& v) {
    m_kind = Kind::DateTime;
    m_dateTime = v;
    // Clearing the flag matters when the object is reused: after an out-of-range setOleDate it
    // would stay set, and the new date would show as the stale m_double.
    m_oleNumber = false;
}
void Variant::setOleDate(double oleDate) {
    m_kind = Kind::DateTime;
    if (isOleDateInRange(oleDate)) {
        m_dateTime = dateTimeFromOleDate(oleDate);
        // The last millisecond of 9999-12-31 can round up into the year 10000.
        m_oleNumber = !m_dateTime.valid();
    } else {
        m_oleNumber = true;
    }
    m_double = oleDate;
}
void Variant::setBytes(std::string_view v) {
    m_kind = Kind::Bytes;
    m_text.assign(v);
}
// Clearing keeps the string's capacity, so a backend refilling the same field row after row does
// not reallocate. The returned reference is this Variant's own member.
std::string& Variant::textBuffer(Kind kind) {
    m_kind = kind;
    m_text.clear();
    return m_text;
}

// The raw-number case is checked first, so its message quotes the number as toText prints it. The
// second check catches fields set through setDateTime that make no real date, such as February 30.
const DateTime& Variant::dateTimeValue() const {
    if (m_oleNumber) {
        throw Exception("The date value " + toText() + " (days from 1899-12-30) is no date of the years 1 to 9999",
                        "EConvertError");
    }
    if (!m_dateTime.valid()) {
        throw Exception("The date " + formatDateTime(m_dateTime) + " is no date of the years 1 to 9999",
                        "EConvertError");
    }
    return m_dateTime;
}

namespace {
// from_chars does not accept a leading '+', so one is stripped first. The whole text must be
// consumed: "+42" gives 42, while "4.5", " 12" and "" fail.
bool parseWhole(std::string_view s, int64_t& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

bool Variant::toBool() const {
    switch (m_kind) {
        case Kind::Null:
            return false;
        case Kind::Boolean:
        case Kind::Integer:
            return m_int != 0;
        case Kind::Double:
            return m_double != 0;
        case Kind::Decimal:
            return toDouble() != 0;
        case Kind::Text: {
            if (m_text == "True" || m_text == "true" || m_text == "TRUE") {
                return true;
            }
            if (m_text == "False" || m_text == "false" || m_text == "FALSE") {
                return false;
            }
            return toDouble() != 0;
        }
        case Kind::DateTime:
            return (m_oleNumber ? m_double : oleDateFromDateTime(m_dateTime)) != 0;
        case Kind::Bytes:
            break;
    }
    throw Exception("Could not convert binary data to a Boolean");
}

int64_t Variant::toInt() const {
    switch (m_kind) {
        case Kind::Null:
            return 0;
        case Kind::Boolean:
        case Kind::Integer:
            return m_int;
        case Kind::Double:
            return static_cast<int64_t>(std::llround(m_double));
        case Kind::Decimal:
        case Kind::Text: {
            int64_t v = 0;
            if (parseWhole(m_text, v)) {
                return v;
            }
            if (m_kind == Kind::Decimal) {
                return static_cast<int64_t>(std::llround(toDouble()));
            }
            throw Exception("Could not convert the text \"" + m_text + "\" to an integer");
        }
        case Kind::DateTime:
            // Whole days; a date-time's fields, however wrong, stay far inside the 64-bit range.
            return static_cast<int64_t>(oleDateFromDateTime(dateTimeValue()));
        case Kind::Bytes:
            break;
    }
    throw Exception("Could not convert binary data to an integer");
}

// The text rule matches parseWhole: an optional '+', then a number filling the whole text. "1.5"
// gives 1.5, while "1.5 " and "" throw.
double Variant::toDouble() const {
    switch (m_kind) {
        case Kind::Null:
            return 0;
        case Kind::Boolean:
        case Kind::Integer:
            return static_cast<double>(m_int);
        case Kind::Double:
            return m_double;
        case Kind::Decimal:
        case Kind::Text: {
            double v = 0;
            std::string_view s = m_text;
            if (!s.empty() && s.front() == '+') {
                s.remove_prefix(1);
            }
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (ec == std::errc() && p == s.data() + s.size()) {
                return v;
            }
            throw Exception("Could not convert the text \"" + m_text + "\" to a number");
        }
        case Kind::DateTime:
            // The fields are converted without any validity check, so a damaged date still yields
            // a number.
            return m_oleNumber ? m_double : oleDateFromDateTime(m_dateTime);
        case Kind::Bytes:
            break;
    }
    throw Exception("Could not convert binary data to a number");
}

namespace {

// Appends what snprintf reported printing into buf, never more than the buffer holds.
void appendPrinted(std::string& out, const char* buf, size_t size, int printed) {
    // snprintf returns the length it wanted to write, which can exceed the buffer when output is
    // cut; the minimum with size - 1 drops the terminator. A negative result (an encoding error)
    // appends nothing.
    if (printed > 0) {
        out.append(buf, std::min(static_cast<size_t>(printed), size - 1));
    }
}

// Without a format, to_chars writes the shortest text that reads back to the same double, such as
// "0.1". On failure nothing is appended.
void appendDouble(std::string& out, double v) {
    char buf[32];  // the shortest form of any double, "nan" and "inf" included, takes at most 24
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc()) {
        out.append(buf, p);
    }
}

}  // namespace

// This appends to out without clearing it, and a NULL appends nothing. Validity is not checked, so
// a damaged date prints its fields as they are. The 24-byte integer buffer holds the 20 characters
// of the most negative int64.
void Variant::appendText(std::string& out) const {
    switch (m_kind) {
        case Kind::Null:
            return;
        case Kind::Boolean:
            out += m_int ? "True" : "False";
            return;
        case Kind::Integer: {
            char buf[24];
            auto [p, ec] = std::to_chars(buf, buf + sizeof buf, m_int);
            out.append(buf, p);
            return;
        }
        case Kind::Double:
            appendDouble(out, m_double);
            return;
        case Kind::Decimal:
        case Kind::Text:
        case Kind::Bytes:
            out += m_text;
            return;
        case Kind::DateTime: {
            if (m_oleNumber) {
                appendDouble(out, m_double);
                return;
            }
            const DateTime& d = m_dateTime;
            if (d.hasTime()) {
                out += formatDateTime(d);
            } else {
                // Room for three fields of any int value: a damaged date shows in full, never cut or overrun.
                char buf[48];
                appendPrinted(out, buf, sizeof buf,
                              std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day));
            }
            return;
        }
    }
}

std::string Variant::toText() const {
    std::string out;
    appendText(out);
    return out;
}

// Kinds must match exactly, so Integer 1 differs from Boolean true, and Decimal "1.0" differs from
// "1". A Double NaN never equals itself. A raw OLE number equals only another raw number with the
// same double, never a field date for the same instant.
bool Variant::operator==(const Variant& other) const {
    if (m_kind != other.m_kind) {
        return false;
    }
    switch (m_kind) {
        case Kind::Null:
            return true;
        case Kind::Boolean:
        case Kind::Integer:
            return m_int == other.m_int;
        case Kind::Double:
            return m_double == other.m_double;
        case Kind::DateTime:
            if (m_oleNumber || other.m_oleNumber) {
                return m_oleNumber == other.m_oleNumber && m_double == other.m_double;
            }
            return m_dateTime == other.m_dateTime;
        case Kind::Decimal:
        case Kind::Text:
        case Kind::Bytes:
            return m_text == other.m_text;
    }
    return false;
}

// This uses the Gregorian leap rule: 1900 has no February 29, while 2000 and 2004 do. Only the day
// needs the month table, because every other field has a fixed range.
bool DateTime::valid() const {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || microsecond < 0 || microsecond > 999999) {
        return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// For the fraction, trailing zeros are trimmed but at least one digit is kept after the point. For
// example, 250000 µs prints ".25" and 500 µs prints ".0005".
std::string formatDateTime(const DateTime& v) {
    // Room for seven fields of any int value.
    char buf[112];
    std::string out;
    appendPrinted(out, buf, sizeof buf,
                  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour,
                                v.minute, v.second));
    if (v.microsecond != 0) {
        const size_t start = out.size();
        appendPrinted(out, buf, sizeof buf, std::snprintf(buf, sizeof buf, ".%06d", v.microsecond));
        while (out.size() > start + 1 && out.back() == '0') {
            out.pop_back();
        }
    }
    return out;
}

namespace {
// civilFromDays and daysFromCivil count days from 1970-01-01, so OLE 0 maps to day -25569
// (1899-12-30) and OLE 25569 maps to 1970-01-01.
constexpr int64_t kOleEpochDays = -25569;  // 1899-12-30 counted from 1970-01-01
constexpr int64_t kMicrosPerDay = 86400LL * 1000000LL;
}  // namespace

namespace {
// The OLE numbers of 0001-01-01 00:00 and of 10000-01-01 00:00, both ends open; negative numbers keep the time
// of day as a positive fraction, so -693593.5 is noon of 0001-01-01.
constexpr double kFirstOleDay = -693594;
constexpr double kEndOleDay = 2958466;
}  // namespace

bool isOleDateInRange(double oleDate) {
    return oleDate > kFirstOleDay && oleDate < kEndOleDay;  // false for NaN too
}

// For -1.25, whole is -1 and frac is 0.25, giving 1899-12-29 06:00; 2.75 gives 1900-01-01 18:00.
// The sign comes from whole alone, and the time from the absolute fraction.
DateTime dateTimeFromOleDate(double oleDate) {
    if (!isOleDateInRange(oleDate)) {
        std::string text;
        appendDouble(text, oleDate);
        throw Exception("The date value " + text + " (days from 1899-12-30) is no date of the years 1 to 9999",
                        "EConvertError");
    }
    // OLE dates before the epoch keep their time of day as a positive fraction: -1.25 is 1899-12-29 06:00.
    double whole = std::trunc(oleDate);
    double frac = std::fabs(oleDate - whole);
    int64_t micros = static_cast<int64_t>(std::llround(frac * static_cast<double>(kMicrosPerDay)));
    int64_t days = static_cast<int64_t>(whole);
    // A fraction that rounds to a full day carries one day away from zero. For example,
    // 1.9999999999999 becomes day 2 at 00:00, and -1.9999999999999 becomes day -2.
    if (micros >= kMicrosPerDay) {
        micros -= kMicrosPerDay;
        days += oleDate < 0 ? -1 : 1;
    }
    DateTime r;
    civilFromDays(days + kOleEpochDays, r.year, r.month, r.day);
    // Round to whole milliseconds: the double cannot carry more, and stray microseconds would show as noise.
    micros = (micros + 500) / 1000 * 1000;
    // Millisecond rounding can reach a full day only after the date is fixed, so the time stops at
    // 23:59:59.999 instead of rolling into the next day.
    if (micros >= kMicrosPerDay) {
        micros = kMicrosPerDay - 1000;
    }
    r.hour = static_cast<int>(micros / 3600000000LL);
    r.minute = static_cast<int>(micros / 60000000LL % 60);
    r.second = static_cast<int>(micros / 1000000LL % 60);
    r.microsecond = static_cast<int>(micros % 1000000LL);
    return r;
}

// This is the inverse of dateTimeFromOleDate: before the epoch the fraction is subtracted, so
// 1899-12-29 06:00 gives -1 - 0.25 = -1.25. No validity check is made.
double oleDateFromDateTime(const DateTime& v) {
    int64_t days = daysFromCivil(v.year, static_cast<unsigned>(v.month), static_cast<unsigned>(v.day)) - kOleEpochDays;
    double frac = (v.hour * 3600.0 + v.minute * 60.0 + v.second + v.microsecond / 1e6) / 86400.0;
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

}  // namespace tessel::source
