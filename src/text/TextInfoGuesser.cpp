#include "text/TextInfoGuesser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <span>

#include "core/Strings.h"
#include "text/BufferedFile.h"
#include "text/TextCuts.h"

namespace tessel {

namespace {

struct Transition {
    TFieldType from;
    TValueTest test;
    TFieldType to;
};

// Read from the top: the first row whose state and test match fires. The last row is our own: a float column
// that meets text becomes a text column, as integer and date columns do, instead of staying a number column
// that the file's data cannot fill.
constexpr Transition kTransitions[] = {
    {ftUnknown, vtIsBoolean, ftBoolean},  {ftUnknown, vtNotNumeric, ftString}, {ftUnknown, vtIsDate, ftDateTime},
    {ftUnknown, vtIsInteger, ftInteger},  {ftUnknown, vtIsFloat, ftFloat},     {ftBoolean, vtNotBoolean, ftString},
    {ftInteger, vtNotNumeric, ftString},  {ftInteger, vtIsInteger, ftInteger}, {ftInteger, vtIsFloat, ftFloat},
    {ftDateTime, vtNotNumeric, ftString}, {ftFloat, vtNotNumeric, ftString},
};

bool isNumericChar(char c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.';
}
bool isIntegerChar(char c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == '-';
}

bool isBooleanText(std::string_view value) {
    return equalsIgnoreCase(value, "true") || equalsIgnoreCase(value, "false");
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A sign, then a zero followed by another digit: the way codes keep their width.
bool hasLeadingZeros(std::string_view s) {
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        s.remove_prefix(1);
    }
    return s.size() > 1 && s[0] == '0' && isDigit(s[1]);
}

// A whole number, optionally signed, optionally with a fraction of zeros ("12.00").
bool readsAsWhole(std::string_view s, int64_t& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (const size_t dot = s.find('.'); dot != std::string_view::npos) {
        const std::string_view fraction = s.substr(dot + 1);
        if (!std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; })) {
            return false;
        }
        s = s.substr(0, dot);
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

bool readsAsDouble(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

// minDigits to maxDigits decimal digits from pos.
bool readDigits(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits, int& out) {
    const size_t start = pos;
    out = 0;
    while (pos < s.size() && pos - start < maxDigits && isDigit(s[pos])) {
        out = out * 10 + (s[pos++] - '0');
    }
    return pos - start >= minDigits;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// hh:nn[:ss[.fraction]] from pos to the end.
bool readsAsTime(std::string_view s, size_t pos) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!readDigits(s, pos, 1, 2, hour) || pos >= s.size() || s[pos++] != ':' || !readDigits(s, pos, 2, 2, minute)) {
        return false;
    }
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!readDigits(s, pos, 2, 2, second)) {
            return false;
        }
        int fraction = 0;
        if (pos < s.size() && s[pos] == '.' && !readDigits(s, ++pos, 1, 9, fraction)) {
            return false;
        }
    }
    return pos == s.size() && hour < 24 && minute < 60 && second < 60;
}

// The date form a text column reads without a DateTimeFormat: yyyy-mm-dd (or "/" or "." between the parts),
// optionally followed by a blank or "T" and a time; or a time alone.
bool readsAsDate(std::string_view s) {
    const size_t colon = s.find(':');
    if (colon != std::string_view::npos && colon <= 2) {
        return readsAsTime(s, 0);
    }
    size_t pos = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!readDigits(s, pos, 4, 4, year) || pos >= s.size()) {
        return false;
    }
    const char separator = s[pos++];
    if ((separator != '-' && separator != '/' && separator != '.') || !readDigits(s, pos, 1, 2, month) ||
        pos >= s.size() || s[pos++] != separator || !readDigits(s, pos, 1, 2, day)) {
        return false;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return false;
    }
    if (pos == s.size()) {
        return true;
    }
    return (s[pos] == ' ' || s[pos] == 'T') && readsAsTime(s, pos + 1);
}

constexpr unsigned bit(TFieldType type) {
    return 1u << static_cast<unsigned>(type);
}

// The fields of a line of a fixed-width file that has no widths yet: the runs of characters between blanks.
void splitAtBlanks(std::string_view line, std::vector<std::string>& values) {
    values.clear();
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
            ++pos;
        }
        const size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
            ++pos;
        }
        if (pos > start) {
            values.emplace_back(line.substr(start, pos - start));
        }
    }
}

// Whether a field reads as a name: a letter (of any script), "_" or a quote first.
bool startsLikeName(std::string_view value) {
    const unsigned char c = static_cast<unsigned char>(value.front());
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '"' || c >= 0x80;
}

}  // namespace

bool TTextInfoGuesser::ValueMatches(std::string_view value, TValueTest test) {
    if (value.empty()) {
        return false;
    }
    switch (test) {
        case vtIsBoolean:
            return isBooleanText(value);
        case vtNotBoolean:
            return !isBooleanText(value);
        case vtNotNumeric:
            return !std::all_of(value.begin(), value.end(), isNumericChar);
        case vtIsFloat:
            return std::all_of(value.begin(), value.end(), isNumericChar) &&
                   std::count(value.begin(), value.end(), '.') <= 1 && std::count(value.begin(), value.end(), '-') <= 1;
        case vtIsDate:
            return std::all_of(value.begin(), value.end(), isNumericChar) && value.size() > 5;
        case vtIsInteger:
            return std::all_of(value.begin(), value.end(), isIntegerChar);
    }
    return false;
}

bool TTextInfoGuesser::ValueFits(std::string_view value, TFieldType type) {
    value = trimBlanks(value);
    if (value.empty() || type == ftString || type == ftUnknown) {
        return true;
    }
    int64_t whole = 0;
    switch (type) {
        case ftBoolean:
            return equalsIgnoreCase(value, "true") || equalsIgnoreCase(value, "false") ||
                   equalsIgnoreCase(value, "yes") || equalsIgnoreCase(value, "no") || equalsIgnoreCase(value, "on") ||
                   equalsIgnoreCase(value, "off") || readsAsWhole(value, whole);
        case ftInteger:
            return !hasLeadingZeros(value) && readsAsWhole(value, whole) &&
                   whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max();
        case ftFloat:
            return !hasLeadingZeros(value) && readsAsDouble(value);
        case ftDateTime:
            return readsAsDate(value);
        case ftString:
        case ftUnknown:
            break;
    }
    return true;
}

TFieldType TTextInfoGuesser::FittedType(TFieldType state, unsigned misfits) {
    static constexpr TFieldType kBoolean[] = {ftBoolean, ftString};
    static constexpr TFieldType kInteger[] = {ftInteger, ftFloat, ftString};
    static constexpr TFieldType kFloat[] = {ftFloat, ftString};
    static constexpr TFieldType kDateTime[] = {ftDateTime, ftInteger, ftFloat, ftString};
    std::span<const TFieldType> candidates;
    switch (state) {
        case ftBoolean:
            candidates = kBoolean;
            break;
        case ftInteger:
            candidates = kInteger;
            break;
        case ftFloat:
            candidates = kFloat;
            break;
        case ftDateTime:
            candidates = kDateTime;
            break;
        case ftString:
        case ftUnknown:
            return state;
    }
    for (TFieldType type : candidates) {
        if ((misfits & bit(type)) == 0) {
            return type;
        }
    }
    return ftString;
}

std::string TTextInfoGuesser::TypeName(TFieldType type) {
    switch (type) {
        case ftInteger:
            return "Integer";
        case ftBoolean:
            return "Bit";
        case ftFloat:
            return "Float";
        case ftDateTime:
            return "DateTime";
        case ftString:
        case ftUnknown:
            break;
    }
    return "Char";
}

TFieldType TTextInfoGuesser::NextType(TFieldType from, std::string_view value) {
    for (const auto& t : kTransitions) {
        if (t.from == from && ValueMatches(value, t.test)) {
            return t.to;
        }
    }
    return from;
}

void TTextInfoGuesser::SplitLine(std::string_view line, std::vector<std::string>& values) const {
    values.clear();
    if (TextInfo->DataLayout() == dlDelimited) {
        const char separator = SeparatorChar(TextInfo->Separator());
        size_t start = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == separator) {
                values.emplace_back(line.substr(start, i - start));
                start = i + 1;
            }
        }
        if (start < line.size()) {
            values.emplace_back(line.substr(start));
        }
        return;
    }
    size_t pos = 0;
    for (const auto& definition : TextInfo->SchemaColumns()) {
        int width = ParseColumnDefinition(definition).Width;
        if (width > 0) {
            size_t end = advanceChars(line, pos, width);
            values.emplace_back(line.substr(pos, end - pos));
            pos = end;
        }
    }
}

void TTextInfoGuesser::InitColumns() {
    const size_t n = Names.size();
    Types.assign(n, ftUnknown);
    Widths.assign(n, 0);
    Misfits.assign(n, 0);
    if (TextInfo->DataLayout() == dlFixedWidth) {
        const auto& definitions = TextInfo->SchemaColumns();
        for (size_t i = 0; i < n && i < definitions.size(); ++i) {
            Widths[i] = ParseColumnDefinition(definitions[i]).Width;
        }
    }
}

void TTextInfoGuesser::UpdateTypes(const std::vector<std::string>& values) {
    const size_t n = std::min(values.size(), Types.size());
    const size_t fits = std::min(n, Misfits.size());
    for (size_t i = 0; i < n; ++i) {
        Types[i] = NextType(Types[i], values[i]);
    }
    for (size_t i = 0; i < fits; ++i) {
        for (TFieldType type : {ftBoolean, ftInteger, ftFloat, ftDateTime}) {
            if (!ValueFits(values[i], type)) {
                Misfits[i] |= bit(type);
            }
        }
    }
}

void TTextInfoGuesser::UpdateWidths(const std::vector<std::string>& values) {
    const size_t n = std::min(values.size(), Widths.size());
    for (size_t i = 0; i < n; ++i) {
        Widths[i] = std::max(Widths[i], static_cast<int>(utf8Length(values[i])));
    }
}

void TTextInfoGuesser::Execute() {
    TextInfo->SetGuess(true);
    BufferedFile file(TextInfo->TextFileName(), 64 * 1024, Encoding);
    std::string_view line;
    if (!file.readLine(line)) {
        return;
    }
    std::vector<std::string> values;
    SplitLine(line, values);
    const size_t n = values.size();
    Names.clear();
    if (TextInfo->FirstRowHasNames()) {
        for (const auto& v : values) {
            Names.push_back(QuoteIfSpaced(v));
        }
        if (!file.readLine(line)) {
            return;
        }
        SplitLine(line, values);
    } else {
        for (size_t i = 0; i < n; ++i) {
            Names.push_back("Col" + std::to_string(i + 1));
        }
    }
    InitColumns();

    const bool delimited = TextInfo->DataLayout() == dlDelimited;
    int counter = 0;
    bool more = true;
    do {
        UpdateTypes(values);
        if (delimited) {
            UpdateWidths(values);
        }
        ++counter;
        more = file.readLine(line);
        if (more) {
            SplitLine(line, values);
        }
    } while (more && !line.empty() && counter <= MaxSampleLines);

    std::vector<std::string> definitions;
    for (size_t i = 0; i < n; ++i) {
        Types[i] = FittedType(Types[i], Misfits[i]);
        std::string d = Names[i] + " " + TypeName(Types[i]);
        if (Widths[i] > 0) {
            d += " Width " + std::to_string(Widths[i]);
        }
        definitions.push_back(std::move(d));
    }
    TextInfo->SchemaColumns() = std::move(definitions);
}

bool TTextInfoGuesser::FirstRowLooksLikeNames() {
    BufferedFile file(TextInfo->TextFileName(), 64 * 1024, Encoding);
    const bool blanksSplit = TextInfo->DataLayout() == dlFixedWidth && TextInfo->SchemaColumns().empty();
    std::vector<std::string> values;
    auto split = [&](std::string_view line) {
        if (blanksSplit) {
            splitAtBlanks(line, values);
        } else {
            SplitLine(line, values);
        }
    };
    std::string_view line;
    if (!file.readLine(line)) {
        return false;
    }
    split(line);
    if (values.empty()) {
        return false;
    }
    std::set<std::string> seen;
    bool allStartLikeNames = true;
    for (const auto& value : values) {
        const std::string name = toUpperAscii(trim(value));
        if (name.empty() || NextType(ftUnknown, name) != ftString || !seen.insert(name).second) {
            return false;
        }
        allStartLikeNames = allStartLikeNames && startsLikeName(name);
    }
    // A name over a column of numbers, dates or truth values is the surest sign; a file of text only has the
    // shape of its first fields to go by.
    for (int count = 0; count <= MaxSampleLines && file.readLine(line) && !line.empty(); ++count) {
        split(line);
        for (const auto& value : values) {
            const std::string_view v = trimBlanks(value);
            if (!v.empty() && NextType(ftUnknown, v) != ftString) {
                return true;
            }
        }
    }
    return allStartLikeNames;
}

}  // namespace tessel
