#include "source/text/TextTable.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/Format.h"
#include "core/Strings.h"
#include "text/BufferedFile.h"
#include "text/TextDecoder.h"
#include "text/TextInfoGuesser.h"
#include "text/TextModelUnit.h"

namespace tessel::source::text {

namespace {

constexpr int64_t kLongTextSize = 2147483647;

struct TypeRule {
    std::string_view name;
    ValueKind kind;
    int adoType;
    int64_t size;  // 0: the column's width, or 255
    int precision;
    int scale;
};

// The data types a "Schema.ini" column definition may name, matched without regard to case.
constexpr TypeRule kTypes[] = {
    {"Bit", ValueKind::Boolean, adBoolean, 2, 1, 0},
    {"Byte", ValueKind::Byte, adUnsignedTinyInt, 1, 3, 0},
    {"Short", ValueKind::Short, adSmallInt, 2, 5, 0},
    {"Long", ValueKind::Long, adInteger, 4, 10, 0},
    {"Integer", ValueKind::Long, adInteger, 4, 10, 0},
    {"Currency", ValueKind::Currency, adCurrency, 8, 19, 4},
    {"Single", ValueKind::Single, adSingle, 4, 7, 0},
    {"Double", ValueKind::Double, adDouble, 8, 15, 0},
    {"Float", ValueKind::Double, adDouble, 8, 15, 0},
    {"DateTime", ValueKind::DateTime, adDBTimeStamp, 16, 19, 0},
    {"Date", ValueKind::DateTime, adDBTimeStamp, 16, 19, 0},
    {"Char", ValueKind::Text, adVarWChar, 0, 0, 0},
    {"Text", ValueKind::Text, adVarWChar, 0, 0, 0},
    {"LongChar", ValueKind::Text, adLongVarWChar, kLongTextSize, 0, 0},
    {"Memo", ValueKind::Text, adLongVarWChar, kLongTextSize, 0, 0},
};

const TypeRule* findType(std::string_view name) {
    for (const auto& rule : kTypes) {
        if (equalsIgnoreCase(rule.name, name)) {
            return &rule;
        }
    }
    return nullptr;
}

TextColumn makeColumn(std::string name, const TypeRule& rule, int width) {
    TextColumn c;
    c.name = std::move(name);
    c.typeName = std::string(rule.name);
    c.kind = rule.kind;
    c.adoType = rule.adoType;
    c.definedSize = rule.size != 0 ? rule.size : (width > 0 ? width : 255);
    return c;
}

// The separator of a file without a description: the one of tab, semicolon and comma that its first line
// holds most often, or `fallback` when it holds none of them.
char sniffSeparator(const std::filesystem::path& file, char fallback) {
    BufferedFile in(file, 16 * 1024);
    std::string_view line;
    if (!in.readLine(line, RecordReader::kMaxRecordSize)) {
        return fallback;
    }
    char best = fallback;
    long bestCount = 0;
    for (char c : {'\t', ';', ','}) {
        long count = std::count(line.begin(), line.end(), c);
        if (count > bestCount) {
            best = c;
            bestCount = count;
        }
    }
    return best;
}

// Guessed type states, and the types a guessed column may take, best first: the guess looks at the shape of
// the values only, so each candidate must also read every sampled value (a six-digit number is no date).
std::vector<std::string_view> candidateTypes(TFieldType type) {
    switch (type) {
        case ftBoolean:
            return {"Bit", "Char"};
        case ftInteger:
            return {"Integer", "Float", "Char"};
        case ftFloat:
            return {"Float", "Char"};
        case ftDateTime:
            return {"DateTime", "Integer", "Float", "Char"};
        case ftString:
        case ftUnknown:
            break;
    }
    return {"Char"};
}

// Whether a sampled value keeps its meaning as a value of this kind. Numbers written with leading zeros
// (codes such as 00123) would lose them, so they stay text.
bool readsAs(ValueKind kind, std::string_view value, const ValueFormat& format, Variant& scratch) {
    if (kind == ValueKind::Long || kind == ValueKind::Double) {
        std::string t = trim(value);
        std::string_view digits = t;
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        if (digits.size() > 1 && digits[0] == '0' && digits[1] >= '0' && digits[1] <= '9') {
            return false;
        }
    }
    return convertValue(kind, value, scratch, format);
}

// Fills the columns of a delimited table from its first records, with the layout guesser's type states.
void guessColumns(TextTable& table, TTextInfo& info) {
    RecordReader reader(table.file, table.records);
    if (!reader.next()) {
        return;
    }
    const size_t n = reader.fieldCount();
    TTextInfoGuesser guesser;
    guesser.TextInfo = &info;
    for (size_t i = 0; i < n; ++i) {
        std::string name = table.firstRowHasNames ? trim(reader.field(i)) : std::string();
        guesser.Names.push_back(name.empty() ? "Col" + std::to_string(i + 1) : name);
    }
    guesser.InitColumns();

    bool more = table.firstRowHasNames ? reader.next() : true;
    std::vector<std::vector<std::string>> sample;
    for (int count = 0; more && count <= guesser.MaxSampleLines; ++count) {
        std::vector<std::string> values;
        for (size_t i = 0; i < reader.fieldCount(); ++i) {
            values.emplace_back(reader.field(i));
        }
        guesser.UpdateTypes(values);
        guesser.UpdateWidths(values);
        sample.push_back(std::move(values));
        more = reader.next();
    }

    Variant scratch;
    for (size_t i = 0; i < n; ++i) {
        for (std::string_view typeName : candidateTypes(guesser.Types[i])) {
            const TypeRule& rule = *findType(typeName);
            bool fits = std::all_of(sample.begin(), sample.end(), [&](const std::vector<std::string>& row) {
                return i >= row.size() || readsAs(rule.kind, row[i], table.format, scratch);
            });
            if (fits) {
                // The sample is only the beginning of the file: a text column is never narrower than the default.
                table.columns.push_back(makeColumn(guesser.Names[i], rule, std::max(guesser.Widths[i], 255)));
                break;
            }
        }
    }
}

// The first line of a file, as far as a short look reads it.
std::string firstLine(const std::filesystem::path& file) {
    BufferedFile in(file, 16 * 1024);
    std::string_view line;
    return in.readLine(line, 64 * 1024) ? std::string(line) : std::string();
}

// A note when a file without a section was guessed to have one column although its first line holds a
// character that commonly separates fields: its rows would arrive whole in that one column.
void noteSingleColumnGuess(TextTable& table, const std::string& schemaFile) {
    if (table.columns.size() != 1) {
        return;
    }
    const std::string line = firstLine(table.file);
    std::string held;
    std::string suggestion;
    for (const auto& [c, name, format] :
         {std::tuple{';', "\";\"", "Delimited(;)"}, std::tuple{'\t', "tabs", "TabDelimited"},
          std::tuple{'|', "\"|\"", "Delimited(|)"}}) {
        if (line.find(c) != std::string::npos) {
            held.append(held.empty() ? "" : " and ").append(name);
            if (suggestion.empty()) {
                suggestion = format;
            }
        }
    }
    if (held.empty()) {
        return;
    }
    table.notes.push_back(
        Format("%s has no section in %s, and its layout was guessed as one column although its "
               "first line holds %s: describe it in a section [%s] (Format=%s, for example)",
               table.file.string(), schemaFile, held, table.file.filename().string(), suggestion));
}

// A column's values as the section says they are written, for messages; empty for the plain form.
std::string writtenAs(ValueKind kind, const ValueFormat& format) {
    const bool currency = kind == ValueKind::Currency;
    const bool number = kind == ValueKind::Byte || kind == ValueKind::Short || kind == ValueKind::Long ||
                        kind == ValueKind::Single || kind == ValueKind::Double;
    if (!currency && !number) {
        return {};
    }
    const NumberStyle& style = currency ? format.currency : format.number;
    if (style.plain() && (!currency || format.currencySymbol.empty())) {
        return {};
    }
    std::string text = Format("decimal symbol \"%s\"", style.decimalSymbol);
    if (!style.thousandSymbol.empty()) {
        text += Format(", thousands symbol \"%s\"", style.thousandSymbol);
    }
    if (style.digits >= 0) {
        text += Format(", at most %d digits after the decimal symbol", style.digits);
    }
    if (currency && !format.currencySymbol.empty()) {
        text += Format(", currency symbol \"%s\"", format.currencySymbol);
    }
    return text;
}

TextTable guessedTable(const std::filesystem::path& file, const SchemaIniFile& schema) {
    TTextInfo info;
    info.SetTextFileName(file.string());
    TextTable table;
    table.file = file;
    // The extension proposes the layout; a fixed-width proposal has no widths to cut by, so such a file is read
    // as delimited, by the separator its first line shows.
    info.GuessFromExtension();
    table.firstRowHasNames = info.FirstRowHasNames();
    char separator = SeparatorChar(info.Separator());
    if (info.DataLayout() == dlFixedWidth) {
        if (toLowerAscii(info.TableName()).ends_with(".tab")) {
            separator = '\t';
        }
        separator = sniffSeparator(file, separator);
        info.SetDataLayout(dlDelimited);
    }
    table.records.layout = dlDelimited;
    table.records.separator = separator;
    guessColumns(table, info);
    noteSingleColumnGuess(table, schema.fileName());
    return table;
}

TextTable describe(const std::filesystem::path& file, const SchemaIniFile& schema) {
    const SchemaSection* section = schema.section(file.filename().string());
    if (section == nullptr) {
        return guessedTable(file, schema);
    }
    const TextFileSchema described = readTextFileSchema(schema, *section, textTypeNames());
    TextTable table;
    table.file = file;
    table.firstRowHasNames = described.firstRowHasNames;
    table.records.layout = described.layout;
    table.records.separator = described.separator;
    table.records.quote = described.quote;
    table.records.encoding = TextDecoder::encodingOf(described.characterSet);
    table.format.number = {described.decimalSymbol, thousandsSymbolFor(described.decimalSymbol),
                           described.numberDigits};
    table.format.currency = {described.currencyDecimalSymbol, described.currencyThousandSymbol,
                             described.currencyDigits};
    table.format.currencySymbol = described.currencySymbol;
    table.format.dateTimeFormat = described.dateTimeFormat;
    if (described.columns.empty()) {
        TTextInfo info;
        info.SetTextFileName(file.string());
        guessColumns(table, info);
        return table;
    }
    for (const auto& column : described.columns) {
        const TypeRule& rule = *findType(column.type);
        if (described.layout == dlFixedWidth) {
            table.records.widths.push_back(column.width);
        }
        table.columns.push_back(makeColumn(column.name, rule, column.width));
        table.columns.back().written = writtenAs(rule.kind, table.format);
    }
    return table;
}

}  // namespace

const std::vector<std::string_view>& textTypeNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const auto& rule : kTypes) {
            all.push_back(rule.name);
        }
        return all;
    }();
    return names;
}

TextTable describeTextTable(const std::filesystem::path& file, const SchemaIniFile& schema) {
    try {
        return describe(file, schema);
    } catch (const SourceError&) {
        throw;
    } catch (const Exception& e) {
        throw SourceError(e.message());
    }
}

Column catalogColumn(const TextColumn& column) {
    Column c;
    c.name = column.name;
    c.type = column.adoType;
    c.attributes = adColNullable;
    c.definedSize = column.definedSize;
    const TypeRule* rule = findType(column.typeName);
    if (rule != nullptr) {
        c.precision = rule->precision;
        c.numericScale = rule->scale;
    }
    c.propertiesSupported = false;
    return c;
}

}  // namespace tessel::source::text
