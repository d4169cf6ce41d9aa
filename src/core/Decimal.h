#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// An exact decimal number read from text, never through floating point: a sign, the integer digits and the
// fraction digits as written (views into the parsed text, which must outlive the value).
class Decimal {
  public:
    // "[+-]digits[.digits]"; either digit part may be missing but not both. Nothing else (no blanks, no
    // exponent, no thousands separators).
    static std::optional<Decimal> parse(std::string_view text);

    bool negative() const { return m_negative && !isZero(); }
    bool isZero() const;
    std::string_view wholeDigits() const { return m_whole; }
    std::string_view fractionDigits() const { return m_fraction; }

    // The form the engine carries a decimal in: "-" when negative and not zero, at least one integer digit,
    // "." and the fraction digits as written when there are any ("+.50" gives "0.50").
    void appendTo(std::string& out) const;
    std::string toString() const;

    // The value as mantissa / 10^scale when it fits 18 significant digits (the widest exact Firebird type);
    // trailing fraction zeros are dropped first, so "1.500" gives 15 and 1.
    bool toScaled(int64_t& mantissa, int& scale) const;

    // -1, 0 or 1 by value ("1.50" equals "01.5", "-0" equals "0").
    int compare(const Decimal& other) const;

    // Writes magnitude / 10^scale as decimal text in the form of appendTo; trailing fraction zeros are
    // dropped when trimZeros is set.
    static void appendScaled(std::string& out, bool negative, unsigned __int128 magnitude, int scale,
                             bool trimZeros);

  private:
    bool m_negative = false;
    std::string_view m_whole;
    std::string_view m_fraction;
};

// Orders two decimal texts; a text that is not a decimal orders before every decimal, and two such texts
// by their bytes.
int compareDecimalTexts(std::string_view a, std::string_view b);

}  // namespace tessel
