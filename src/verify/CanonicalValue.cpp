#include "verify/CanonicalValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/Decimal.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "migrate/RowText.h"
#include "source/AdoTypes.h"

namespace tessel {

namespace {

// RDB$FIELD_TYPE numbers.
constexpr int kSmallInt = 7;
constexpr int kInteger = 8;
constexpr int kFloat = 10;
constexpr int kDate = 12;
constexpr int kTime = 13;
constexpr int kChar = 14;
constexpr int kBigInt = 16;
constexpr int kBoolean = 23;
constexpr int kDouble = 27;
constexpr int kTimestamp = 35;
constexpr int kVarChar = 37;
constexpr int kCString = 40;
constexpr int kBlob = 261;
constexpr int kOctets = 1;  // RDB$CHARACTER_SET_ID of binary strings

constexpr int kEngineFractionDivisor = 100;  // microseconds per 1/10,000 s

// Engine answers a column keeps: about a megabyte at most for texts of a date's length.
constexpr size_t kMaxCastAnswers = 8192;

// Leads the bytes of a source value the load could not store: no target value begins with it.
constexpr char kUnconvertibleMark = '\x7f';

void appendUnconvertible(const source::Variant& value, std::string& out) {
    out += kUnconvertibleMark;
    try {
        value.appendText(out);
    } catch (const Exception&) {
        out += value.stringValue();
    }
}

// The Boolean a text column holds as the load left it: "1"/"0" from the database output, "T"/"F" from an
// SQL file, or a word; any other text stays as it is and so differs.
void appendTruthText(std::string_view text, std::string& out) {
    const size_t last = text.find_last_not_of(' ');
    text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
    static constexpr std::string_view kTrue[] = {"1", "T", "t", "true", "True", "TRUE"};
    static constexpr std::string_view kFalse[] = {"0", "F", "f", "false", "False", "FALSE"};
    for (const auto t : kTrue) {
        if (text == t) {
            out += '1';
            return;
        }
    }
    for (const auto f : kFalse) {
        if (text == f) {
            out += '0';
            return;
        }
    }
    out += text;
}

std::string_view trimBlanks(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string_view trimTrailing(std::string_view s, std::string_view padding) {
    const size_t last = s.find_last_not_of(padding);
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

bool parseDouble(std::string_view text, double& value) {
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

void appendShortest(double value, std::string& out) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void appendShortest(float value, std::string& out) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

// A double rounded half away from zero to `places` decimals, as the engine stores it in a scaled column.
// False when the scaled value leaves 64 bits (the engine refuses such a value too).
bool appendRounded(double value, int places, std::string& out) {
    const double scaled = std::round(value * std::pow(10.0, places));
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) {
        return false;
    }
    const auto mantissa = static_cast<int64_t>(scaled);
    const bool negative = mantissa < 0;
    const auto magnitude = negative ? static_cast<unsigned __int128>(-static_cast<__int128>(mantissa))
                                    : static_cast<unsigned __int128>(mantissa);
    Decimal::appendScaled(out, negative, magnitude, places, true);
    return true;
}

// A decimal text rounded half away from zero to `places` fraction digits, as the engine stores it in a scaled
// column, then without needless zeros. False when the text is no decimal.
bool appendRoundedDecimal(std::string_view text, int places, std::string& out) {
    const auto decimal = Decimal::parse(trimBlanks(text));
    if (!decimal) {
        return false;
    }
    const std::string_view fraction = decimal->fractionDigits();
    const auto keep = static_cast<size_t>(places);
    if (fraction.size() <= keep) {
        return AppendNormalDecimal(text, out);
    }
    // Rare (a value with more digits than its column's scale): worth a scratch string.
    std::string digits = "0" + std::string(decimal->wholeDigits()) + std::string(fraction.substr(0, keep));
    if (fraction[keep] >= '5') {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') {
            digits[--i] = '0';
        }
        ++digits[i - 1];  // the leading "0" takes the last carry
    }
    std::string rounded = decimal->negative() ? "-" : "";
    rounded += std::string_view(digits).substr(0, digits.size() - keep);
    rounded += '.';
    rounded += std::string_view(digits).substr(digits.size() - keep);
    return AppendNormalDecimal(rounded, out);
}

void appendTwoDigits(int value, std::string& out) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

void appendDatePart(int year, int month, int day, std::string& out) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%04d-", year);
    out.append(buf, static_cast<size_t>(n));
    appendTwoDigits(month, out);
    out += '-';
    appendTwoDigits(day, out);
}

// "hh:nn:ss" and ".ffff" when the time has a fraction at the engine's precision, cut, never rounded: the
// form the client reads back.
void appendTimePart(int hour, int minute, int second, int microsecond, std::string& out) {
    appendTwoDigits(hour, out);
    out += ':';
    appendTwoDigits(minute, out);
    out += ':';
    appendTwoDigits(second, out);
    if (const int fraction = microsecond / kEngineFractionDivisor; fraction != 0) {
        char buf[8];
        const int n = std::snprintf(buf, sizeof buf, ".%04d", fraction);
        out.append(buf, static_cast<size_t>(n));
    }
}

bool readNumber(std::string_view& s, int digits, int& value) {
    if (s.size() < static_cast<size_t>(digits)) {
        return false;
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + digits, value);
    if (ec != std::errc() || end != s.data() + digits) {
        return false;
    }
    s.remove_prefix(static_cast<size_t>(digits));
    return true;
}

bool readSeparator(std::string_view& s, char separator) {
    if (s.empty() || s.front() != separator) {
        return false;
    }
    s.remove_prefix(1);
    return true;
}

// "hh:nn[:ss[.fraction]]"; the fraction is cut to microseconds.
bool parseTime(std::string_view& s, source::DateTime& value) {
    if (!readNumber(s, 2, value.hour) || !readSeparator(s, ':') || !readNumber(s, 2, value.minute)) {
        return false;
    }
    if (readSeparator(s, ':')) {
        if (!readNumber(s, 2, value.second)) {
            return false;
        }
        if (readSeparator(s, '.')) {
            int scale = 100000;
            value.microsecond = 0;
            for (; !s.empty() && s.front() >= '0' && s.front() <= '9'; s.remove_prefix(1)) {
                value.microsecond += (s.front() - '0') * scale;
                scale /= 10;
            }
        }
    }
    return true;
}

// "yyyy-mm-dd[( |T)hh:nn[:ss[.fraction]]]", or a time alone for a TIME column: the texts a rule or a text
// value gives a date column.
bool parseDateTime(std::string_view text, bool timeOnly, source::DateTime& value) {
    text = trimBlanks(text);
    value = source::DateTime{};
    if (timeOnly) {
        return parseTime(text, value) && text.empty();
    }
    if (!readNumber(text, 4, value.year) || !readSeparator(text, '-') || !readNumber(text, 2, value.month) ||
        !readSeparator(text, '-') || !readNumber(text, 2, value.day)) {
        return false;
    }
    if (!text.empty() && (text.front() == ' ' || text.front() == 'T')) {
        text.remove_prefix(1);
        if (!parseTime(text, value)) {
            return false;
        }
    }
    return text.empty() && value.valid();
}

}  // namespace

std::optional<TValueForm> FindValueForm(const TTargetColumn& column, std::string* why) {
    if (column.dimensions > 0) {
        if (why != nullptr) {
            *why = "an array, which the comparison has no form for";
        }
        return std::nullopt;
    }
    switch (column.fieldType) {
        case kSmallInt:
        case kInteger:
        case kBigInt:
            return TValueForm::Exact;
        case kFloat:
            return TValueForm::Single;
        case kDouble:
            return TValueForm::Approximate;
        case kChar:
            return column.charSetId == kOctets ? TValueForm::FixedBytes : TValueForm::FixedText;
        case kVarChar:
        case kCString:
            return column.charSetId == kOctets ? TValueForm::Bytes : TValueForm::Text;
        case kBlob:
            return column.subType == 1 && column.charSetId != kOctets ? TValueForm::Text : TValueForm::Bytes;
        case kTimestamp:
            return TValueForm::Timestamp;
        case kDate:
            return TValueForm::Date;
        case kTime:
            return TValueForm::Time;
        case kBoolean:
            return TValueForm::Boolean;
        default:
            if (why != nullptr) {
                *why = Format("its type (%d) has no form the comparison knows", column.fieldType);
            }
            return std::nullopt;
    }
}

TValueForm ValueFormOf(const TTargetColumn& column) {
    std::string why;
    if (const auto form = FindValueForm(column, &why)) {
        return *form;
    }
    throw Exception(Format("The target column %s cannot be compared: %s", column.name, why));
}

bool AppendNormalDecimal(std::string_view text, std::string& out) {
    const auto decimal = Decimal::parse(trimBlanks(text));
    if (!decimal) {
        return false;
    }
    if (decimal->isZero()) {
        out += '0';
        return true;
    }
    std::string_view whole = decimal->wholeDigits();
    std::string_view fraction = decimal->fractionDigits();
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    fraction = trimTrailing(fraction, "0");
    if (decimal->negative()) {
        out += '-';
    }
    if (whole.empty()) {
        out += '0';
    } else {
        out += whole;
    }
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return true;
}

TColumnCanon::TColumnCanon(const TTargetColumn& target, int sourceAdoType, const std::string* rule, TTextCast* cast)
    : m_form(ValueFormOf(target)),
      m_scale(target.scale < 0 ? -target.scale : 0),
      m_boolean(sourceAdoType == source::adBoolean),
      m_numericSource(source::isNumericAdoType(sourceAdoType) && !m_boolean &&
                      (m_form == TValueForm::Text || m_form == TValueForm::FixedText)),
      m_cast(cast) {
    // The value the pump loads for a NULL, by the same rule.
    if (const auto value = NullRuleValue(rule, m_boolean)) {
        m_hasRule = true;
        appendSourceText(*value, m_ruleValue);
    }
}

bool TColumnCanon::appendSource(const source::Variant& value, std::string& out) const {
    using Kind = source::Variant::Kind;
    if (value.isNull()) {
        if (!m_hasRule) {
            return false;
        }
        out += m_ruleValue;
        return true;
    }
    if (m_boolean) {
        bool truth = false;
        try {
            truth = value.toBool();
        } catch (const Exception&) {
            // No truth value (bytes): the pump failed the row, so it can only show as missing.
            appendUnconvertible(value, out);
            return true;
        }
        appendSourceText(truth ? "1" : "0", out);
        return true;
    }
    switch (value.kind()) {
        case Kind::Null:
            return false;
        case Kind::Boolean:
            appendInteger(value.boolValue() ? 1 : 0, out);
            break;
        case Kind::Integer:
            appendInteger(value.intValue(), out);
            break;
        case Kind::Decimal:
            appendDecimal(value.stringValue(), out);
            break;
        case Kind::Double:
            appendDouble(value.doubleValue(), out);
            break;
        case Kind::Text:
            appendSourceText(value.stringValue(), out);
            break;
        case Kind::DateTime:
            try {
                appendDateTime(value.dateTimeValue(), out);
            } catch (const Exception&) {
                // No date any target holds: the pump failed the row, so it can only show as missing.
                appendUnconvertible(value, out);
            }
            break;
        case Kind::Bytes:
            appendText(value.stringValue(), out);
            break;
    }
    return true;
}

void TColumnCanon::appendTarget(std::string_view text, std::string& out) const {
    switch (m_form) {
        case TValueForm::Exact:
            appendDecimal(text, out);
            break;
        case TValueForm::Boolean:
            out += text == "True" ? '1' : '0';
            break;
        case TValueForm::Text:
        case TValueForm::FixedText:
            if (m_boolean) {
                appendTruthText(text, out);
            } else {
                appendText(text, out);
            }
            break;
        case TValueForm::Timestamp:
        case TValueForm::Date:
        case TValueForm::Time:
            out += text;  // the client's form is the canonical one
            break;
        default:
            appendText(text, out);
            break;
    }
}

void TColumnCanon::appendSourceText(std::string_view text, std::string& out) const {
    switch (m_form) {
        case TValueForm::Text:
        case TValueForm::FixedText:
        case TValueForm::Bytes:
        case TValueForm::FixedBytes:
            appendText(text, out);
            return;
        default:
            break;
    }
    if (m_cast == nullptr) {
        appendText(text, out);
        return;
    }
    if (appendPlainText(text, out)) {
        return;
    }
    // A column's texts often repeat (a date on many rows, a Boolean's "1"): answers are kept, up to a bound.
    if (const auto it = m_castAnswers.find(text); it != m_castAnswers.end()) {
        out += it->second;
        return;
    }
    if (m_castAnswers.size() >= kMaxCastAnswers) {
        m_castAnswers.clear();
    }
    std::string bytes;
    m_castText.clear();
    if (m_cast->cast(text, m_castText)) {
        appendTarget(m_castText, bytes);
    } else {
        // The engine refused the text, and so it refused the row that held it: never equal to a target value.
        bytes += kUnconvertibleMark;
        bytes += text;
    }
    out += bytes;
    m_castAnswers.emplace(std::string(text), std::move(bytes));
}

// The texts whose reading no one can doubt, read here as the engine reads them, without a round trip: a date,
// time or timestamp in the ISO layout, a plain decimal of up to 18 digits into an exact column (rounded half
// away from zero to its scale, as the engine stores it). Where the engine would refuse such a text (a fifth
// fraction digit of a second), the load failed its row, which shows as missing whatever is written here.
bool TColumnCanon::appendPlainText(std::string_view text, std::string& out) const {
    switch (m_form) {
        case TValueForm::Date:
        case TValueForm::Time:
        case TValueForm::Timestamp: {
            source::DateTime value;
            if (!parseDateTime(text, m_form == TValueForm::Time, value)) {
                return false;
            }
            appendDateTime(value, out);
            return true;
        }
        case TValueForm::Exact: {
            const auto decimal = Decimal::parse(trimBlanks(text));
            int64_t mantissa = 0;
            int scale = 0;
            return decimal && decimal->toScaled(mantissa, scale) && appendRoundedDecimal(text, m_scale, out);
        }
        default:
            return false;
    }
}

void TColumnCanon::appendText(std::string_view text, std::string& out) const {
    switch (m_form) {
        case TValueForm::Exact:
            appendDecimal(text, out);
            return;
        case TValueForm::Approximate:
        case TValueForm::Single: {
            double value = 0;
            if (parseDouble(text, value)) {
                appendDouble(value, out);
            } else {
                out += text;
            }
            return;
        }
        case TValueForm::Text:
            break;
        case TValueForm::FixedText:
            text = trimTrailing(text, " ");
            break;
        case TValueForm::Bytes:
            out += text;
            return;
        case TValueForm::FixedBytes:
            // The client drops trailing blanks of every CHAR value; the engine pads binary ones with zeros.
            out += trimTrailing(text, std::string_view("\0 ", 2));
            return;
        case TValueForm::Timestamp:
        case TValueForm::Date:
        case TValueForm::Time: {
            source::DateTime value;
            if (parseDateTime(text, m_form == TValueForm::Time, value)) {
                appendDateTime(value, out);
            } else {
                out += text;
            }
            return;
        }
        case TValueForm::Boolean: {
            const std::string_view t = trimBlanks(text);
            const bool truth = t == "1" || t == "T" || t == "t" || t == "TRUE" || t == "true" || t == "True";
            out += truth ? '1' : '0';
            return;
        }
    }
    if (m_numericSource) {
        appendNumberText(text, out);
    } else {
        out += text;
    }
}

void TColumnCanon::appendInteger(int64_t value, std::string& out) const {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    appendText(std::string_view(buf, static_cast<size_t>(end - buf)), out);
}

void TColumnCanon::appendDecimal(std::string_view text, std::string& out) const {
    if (m_form == TValueForm::Exact) {
        double value = 0;
        if (appendRoundedDecimal(text, m_scale, out)) {
            return;
        }
        if (parseDouble(text, value) && appendRounded(value, m_scale, out)) {
            return;  // "1e5": the engine reads a number with an exponent too
        }
        out += text;
        return;
    }
    if (m_form == TValueForm::Text || m_form == TValueForm::FixedText) {
        if (!AppendNormalDecimal(text, out)) {
            out += text;
        }
        return;
    }
    appendText(text, out);
}

void TColumnCanon::appendDouble(double value, std::string& out) const {
    switch (m_form) {
        case TValueForm::Exact:
        case TValueForm::Approximate:
            if ((m_form == TValueForm::Exact || m_scale > 0) && appendRounded(value, m_scale, out)) {
                return;
            }
            appendShortest(value, out);
            return;
        case TValueForm::Single:
            appendShortest(static_cast<float>(value), out);
            return;
        default: {
            char buf[32];
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
            appendText(std::string_view(buf, static_cast<size_t>(end - buf)), out);
            return;
        }
    }
}

void TColumnCanon::appendDateTime(const source::DateTime& value, std::string& out) const {
    switch (m_form) {
        case TValueForm::Date:
            appendDatePart(value.year, value.month, value.day, out);
            return;
        case TValueForm::Time:
            appendTimePart(value.hour, value.minute, value.second, value.microsecond, out);
            return;
        default:
            appendDatePart(value.year, value.month, value.day, out);
            out += ' ';
            appendTimePart(value.hour, value.minute, value.second, value.microsecond, out);
            return;
    }
}

// A number in a text column: an exact decimal without needless zeros, else a floating-point number in its
// shortest form (the engine writes doubles with an exponent), else the text itself.
void TColumnCanon::appendNumberText(std::string_view text, std::string& out) const {
    if (AppendNormalDecimal(text, out)) {
        return;
    }
    double value = 0;
    if (parseDouble(text, value)) {
        appendShortest(value, out);
        return;
    }
    out += text;
}

}  // namespace tessel
