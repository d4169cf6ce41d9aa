#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel::source {

struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;

    bool hasTime() const { return hour != 0 || minute != 0 || second != 0 || microsecond != 0; }
    // Whether the fields make a real date and time of the years 1 to 9999, the dates SQL holds.
    bool valid() const;
    bool operator==(const DateTime&) const = default;
};

// One value read from a source: NULL, a Boolean, an integer, an exact decimal (kept as its decimal text,
// never as floating point), a floating-point number, UTF-8 text, a date-time, or raw bytes.
// Setting a value reuses the object's storage, so a row set can refill its fields row after row
// without allocating.
class Variant {
  public:
    enum class Kind { Null, Boolean, Integer, Decimal, Double, Text, DateTime, Bytes };

    Variant() = default;
    static Variant null() { return Variant(); }
    static Variant fromBool(bool v);
    static Variant fromInt(int64_t v);
    static Variant fromDecimal(std::string_view decimalText);
    static Variant fromDouble(double v);
    static Variant fromText(std::string_view v);
    static Variant fromDateTime(const DateTime& v);
    static Variant fromBytes(std::string_view v);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    void setNull() { m_kind = Kind::Null; }
    void setBool(bool v);
    void setInt(int64_t v);
    // A decimal text: optional '-', digits, optional '.' and digits.
    void setDecimal(std::string_view decimalText);
    void setDouble(double v);
    void setText(std::string_view v);
    void setDateTime(const DateTime& v);
    // A date as the OLE Automation number a Jet file stores. A number that is no date of the years 1 to 9999
    // (a damaged value) is kept as it is: it shows as that number and fails where the date is asked for.
    void setOleDate(double oleDate);
    void setBytes(std::string_view v);
    // Storage for a text, decimal or bytes value that a backend fills in place; sets the kind.
    std::string& textBuffer(Kind kind);

    // Raw access by kind; callers check kind() first.
    bool boolValue() const { return m_int != 0; }
    int64_t intValue() const { return m_int; }
    double doubleValue() const { return m_double; }
    // The date-time of a DateTime value. Fails with a message that quotes the value when it is no date of the
    // years 1 to 9999 (no target holds it): that is where such a value becomes a row error.
    const DateTime& dateTimeValue() const;
    // The text of a Text value, the decimal text of a Decimal, the bytes of a Bytes value.
    const std::string& stringValue() const { return m_text; }

    // Conversions. A NULL converts to false, 0, 0.0 or the empty text.
    bool toBool() const;
    int64_t toInt() const;  // fails for text that is not a whole number
    double toDouble() const;
    // The value as text, in the regional conventions: decimal point ".", dates "yyyy-mm-dd", times
    // "hh:nn:ss" (a date-time with a time of day shows both, a whole date the date only), Booleans
    // "True"/"False", bytes as they are.
    std::string toText() const;
    void appendText(std::string& out) const;

    bool operator==(const Variant& other) const;

  private:
    Kind m_kind = Kind::Null;
    int64_t m_int = 0;
    double m_double = 0;
    DateTime m_dateTime;
    bool m_oleNumber = false;  // a DateTime value that is the raw number in m_double, no date
    std::string m_text;
};

// Formats a date-time as "yyyy-mm-dd hh:nn:ss", with the fraction of a second only when there is one. Any
// field values, also those of no real date, are written in full.
std::string formatDateTime(const DateTime& v);
// Days since 1899-12-30 with the time as the fraction (the OLE Automation date) to a date-time and back.
// dateTimeFromOleDate fails for a number outside the years 1 to 9999 (isOleDateInRange says which).
bool isOleDateInRange(double oleDate);
DateTime dateTimeFromOleDate(double oleDate);
double oleDateFromDateTime(const DateTime& v);

}  // namespace tessel::source
