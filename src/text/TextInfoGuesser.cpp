#include "text/TextInfoGuesser.h"

#include <algorithm>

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
    if (TextInfo->DataLayout() == dlFixedWidth) {
        const auto& definitions = TextInfo->SchemaColumns();
        for (size_t i = 0; i < n && i < definitions.size(); ++i) {
            Widths[i] = ParseColumnDefinition(definitions[i]).Width;
        }
    }
}

void TTextInfoGuesser::UpdateTypes(const std::vector<std::string>& values) {
    const size_t n = std::min(values.size(), Types.size());
    for (size_t i = 0; i < n; ++i) {
        Types[i] = NextType(Types[i], values[i]);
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
        std::string d = Names[i] + " " + TypeName(Types[i]);
        if (Widths[i] > 0) {
            d += " Width " + std::to_string(Widths[i]);
        }
        definitions.push_back(std::move(d));
    }
    TextInfo->SchemaColumns() = std::move(definitions);
}

}  // namespace tessel
