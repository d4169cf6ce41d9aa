#include "source/text/TextTable.h"

#include <algorithm>
#include <array>

#include "core/Format.h"
#include "core/Strings.h"
#include "text/BufferedFile.h"
#include "text/IniFile.h"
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

// A name written in double quotes, without them and with doubled quotes made single.
std::string unquoteName(const std::string& name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        return replaceAll(std::string_view(name).substr(1, name.size() - 2), "\"\"", "\"");
    }
    return name;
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
bool readsAs(ValueKind kind, std::string_view value, Variant& scratch) {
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
    return convertValue(kind, value, scratch);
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
                return i >= row.size() || readsAs(rule.kind, row[i], scratch);
            });
            if (fits) {
                // The sample is only the beginning of the file: a text column is never narrower than the default.
                table.columns.push_back(makeColumn(guesser.Names[i], rule, std::max(guesser.Widths[i], 255)));
                break;
            }
        }
    }
}

// The keys of a section that say how the file writes its characters, numbers and dates.
void readValueSettings(const IniFile& ini, const std::string& section, const std::string& where, TextTable& table) {
    if (auto characterSet = ini.value(section, "CharacterSet")) {
        table.records.encoding = TextDecoder::encodingOf(*characterSet);
        if (!table.records.encoding.empty()) {
            try {
                TextDecoder probe(table.records.encoding);
            } catch (const Exception&) {
                throw SourceError(
                    Format("CharacterSet=%s in %s names no character set this system can read", *characterSet, where));
            }
        }
    }
    if (auto symbol = ini.value(section, "DecimalSymbol")) {
        const std::string value = trim(*symbol);
        if (value.size() != 1 || (value[0] >= '0' && value[0] <= '9') || value[0] == '-' || value[0] == '+') {
            throw SourceError(
                Format("DecimalSymbol=%s in %s must be one character that is no digit or sign", *symbol, where));
        }
        table.format.decimalSymbol = value[0];
    }
    if (auto symbol = ini.value(section, "CurrencySymbol")) {
        table.format.currencySymbol = trim(*symbol);
    }
    if (auto format = ini.value(section, "DateTimeFormat")) {
        table.format.dateTimeFormat = trim(*format);
    }
}

TextTable describe(const std::filesystem::path& file) {
    TTextInfo info;
    info.SetTextFileName(file.string());
    TextTable table;
    table.file = file;

    std::error_code ec;
    const IniFile ini =
        std::filesystem::exists(info.SchemaFileName(), ec) ? IniFile::load(info.SchemaFileName()) : IniFile();
    const bool hasSection = ini.hasSection(info.TableName());
    const std::string where = Format("section [%s] of %s", info.TableName(), info.SchemaFileName());
    if (!hasSection) {
        // The extension proposes the layout; a fixed-width proposal has no widths to cut by, so such a file is
        // read as delimited, by the separator its first line shows.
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
        return table;
    }

    // A section without "Format" keeps the layout it starts from: comma-separated, as the text driver reads it.
    info.SetSeparator(fsComma);
    try {
        info.LoadSchema();
    } catch (const Exception& e) {
        throw SourceError(Format("%s (%s)", e.message(), where));
    }
    table.firstRowHasNames = info.FirstRowHasNames();
    // Sections written by hand often carry the header flag under the key the text driver reads; taking it
    // keeps a first row of data from being skipped as names.
    if (!ini.value(info.TableName(), "FirstRowHasNames")) {
        if (auto header = ini.value(info.TableName(), "ColNameHeader")) {
            table.firstRowHasNames = equalsIgnoreCase(*header, "true");
        }
    }
    table.records.layout = info.DataLayout();
    table.records.separator = SeparatorChar(info.Separator());
    readValueSettings(ini, info.TableName(), where, table);
    if (info.SchemaColumns().empty()) {
        if (info.DataLayout() == dlFixedWidth) {
            throw SourceError(Format("The fixed-width file %s has no column definitions in %s", file.string(), where));
        }
        guessColumns(table, info);
        return table;
    }
    for (const auto& definition : info.SchemaColumns()) {
        TColInfo col = ParseColumnDefinition(definition);
        const TypeRule* rule = findType(col.DataType);
        if (rule == nullptr) {
            throw SourceError(
                Format("Column %s of %s has the unknown data type \"%s\"", col.Name, where, col.DataType));
        }
        if (info.DataLayout() == dlFixedWidth) {
            if (col.Width <= 0) {
                throw SourceError(Format("Column %s of the fixed-width file in %s has no width", col.Name, where));
            }
            table.records.widths.push_back(col.Width);
        }
        table.columns.push_back(makeColumn(unquoteName(col.Name), *rule, col.Width));
    }
    return table;
}

}  // namespace

TextTable describeTextTable(const std::filesystem::path& file) {
    try {
        return describe(file);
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
