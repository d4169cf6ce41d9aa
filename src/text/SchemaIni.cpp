/*
 * Reads a Schema.ini text into sections of trimmed keys with their line numbers, then checks one
 * section into a TextFileSchema. SchemaIniFile::parse rejects bad headers, lines outside a section
 * and duplicate sections or keys, compared without regard to case. readTextFileSchema runs a
 * SectionReader, which takes the keys in file order and validates and stores each one. Only after
 * all keys does it apply the defaults the symbols take from each other and build the columns, so
 * key order in the file does not matter. Every error is an ESchemaIniError that names the file,
 * line and section through where(), with file text passed through shown().
 */
#include "text/SchemaIni.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "core/Format.h"
#include "core/Strings.h"
#include "text/IniFile.h"
#include "text/TextDecoder.h"

namespace tessel {

namespace {

// A text of the file as a message shows it: control characters (an escape sequence from a hostile file) as
// \xNN, and cut after 60 characters.
std::string shown(std::string_view text) {
    constexpr size_t kMaxShown = 60;
    std::string out;
    size_t count = 0;
    // Counts UTF-8 characters, not bytes, so the cut never splits a character.
    for (std::string_view c : utf8Chars(text)) {
        if (++count > kMaxShown) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c.front());
        // Only single-byte control characters are escaped: a tab becomes \x09 and DEL becomes
        // \x7F.
        if (c.size() == 1 && (byte < 32 || byte == 127)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 15]);
        } else {
            out += c;
        }
    }
    return out;
}

// Joins words as prose, e.g. {"a", "b", "c"} gives "a, b or c"; one word stands alone.
std::string listed(const std::vector<std::string_view>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        out.append(i == 0 ? "" : i + 1 == words.size() ? " or " : ", ").append(words[i]);
    }
    return out;
}

// Gives the hint text to append to a message, or an empty string when closestWord finds no
// candidate.
std::string didYouMean(std::string_view word, const std::vector<std::string_view>& candidates) {
    const std::string_view closest = closestWord(word, candidates);
    return closest.empty() ? std::string() : Format("; did you mean %s?", std::string(closest));
}

// The keys of a section besides Col1, Col2, ..., as the text driver spells them.
const std::vector<std::string_view> kKeys = {"Format",
                                             "ColNameHeader",
                                             "FirstRowHasNames",
                                             "MaxScanRows",
                                             "CharacterSet",
                                             "DateTimeFormat",
                                             "DecimalSymbol",
                                             "NumberDigits",
                                             "NumberLeadingZeros",
                                             "CurrencySymbol",
                                             "CurrencyPosFormat",
                                             "CurrencyNegFormat",
                                             "CurrencyDecimalSymbol",
                                             "CurrencyThousandSymbol",
                                             "CurrencyDigits",
                                             "TextDelimiter"};

// The section name of a header line "[name]", trimmed; nothing when the line is no header. A header may be
// followed by a comment only.
std::optional<std::string> headerName(std::string_view line, bool& trailing) {
    // Sets trailing as well as returning the name; the caller rejects the line when trailing is
    // true or the name is empty.
    const std::string text = trim(line);
    if (!text.starts_with('[')) {
        return std::nullopt;
    }
    const size_t close = text.find(']');
    // "[abc" without its bracket returns an empty name with trailing set, so it is reported as a
    // bad header rather than read as a key line.
    if (close == std::string::npos) {
        trailing = true;
        return std::string();
    }
    const std::string rest = trim(std::string_view(text).substr(close + 1));
    // "[a.csv] ; note" is allowed, while "[a.csv] x" sets trailing.
    trailing = !rest.empty() && !rest.starts_with(';');
    return trim(std::string_view(text).substr(1, close - 1));
}

// The column number of a key "Col<n>", 0 for another key, -1 for "Col" followed by digits that are no
// column number (a leading zero, too many).
int columnNumber(std::string_view key) {
    // "Col" alone is too short to be a column key and falls through as an ordinary key.
    if (key.size() <= 3 || !startsWithIgnoreCase(key, "col")) {
        return 0;
    }
    const std::string_view digits = key.substr(3);
    // "Colour" has a non-digit after "col", so it is treated as another key and later reported as
    // unknown.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    int n = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // "Col01", "Col70000" and a number too long for int (from_chars reports out of range) give -1,
    // so read() reports them instead of calling them unknown keys.
    if (ec != std::errc() || digits.front() == '0' || n > 65535) {
        return -1;
    }
    return n;
}

// Reads the keys of one section in turn, each error naming the key's line.
class SectionReader {
  public:
    SectionReader(const SchemaIniFile& file, const SchemaSection& section, const std::vector<std::string_view>& types)
        : m_file(file), m_section(section), m_types(types) {}

    // Takes keys in file order and fails on the first bad one; symbols and columns are finished
    // after the loop because they depend on keys that may come later.
    TextFileSchema read() {
        std::vector<const SchemaKey*> columns;
        const SchemaKey* currencyDecimal = nullptr;
        const SchemaKey* currencyThousand = nullptr;
        const SchemaKey* header = nullptr;
        for (const SchemaKey& k : m_section.keys) {
            const int column = columnNumber(k.key);
            if (column < 0) {
                fail(k, Format("%s is no column key: they are numbered Col1, Col2, ... without leading zeros",
                               shown(k.key)));
            }
            if (column > 0) {
                // The vector grows to the highest column number seen, leaving nullptr for numbers
                // not yet given; readColumns reports any gap left at the end.
                if (static_cast<size_t>(column) > columns.size()) {
                    columns.resize(static_cast<size_t>(column), nullptr);
                }
                columns[static_cast<size_t>(column) - 1] = &k;
                continue;
            }
            // Matched without regard to case; name takes the canonical spelling from kKeys so the
            // comparisons below are exact.
            const auto known = std::find_if(kKeys.begin(), kKeys.end(),
                                            [&](std::string_view name) { return equalsIgnoreCase(name, k.key); });
            if (known == kKeys.end()) {
                fail(k, Format("%s is no key of a text file's section%s (the keys are %s and Col1, Col2, ...)",
                               shown(k.key), didYouMean(k.key, kKeys), listed(kKeys)));
            }
            const std::string_view name = *known;
            // Only CurrencyThousandSymbol may be empty, where it means no thousands symbol.
            if (k.value.empty() && name != "CurrencyThousandSymbol") {
                fail(k, Format("%s has no value; leave the key out to have the default", std::string(name)));
            }
            if (name == "Format") {
                readFormat(k);
            } else if (name == "ColNameHeader" || name == "FirstRowHasNames") {
                const bool value = readBoolean(k, name);
                // Both keys say whether the first row holds names: where they disagree, one of them is a mistake.
                if (header != nullptr && value != m_schema.firstRowHasNames) {
                    fail(k, Format("%s=%s contradicts %s=%s on line %d", std::string(name), shown(k.value),
                                   shown(header->key), shown(header->value), header->line));
                }
                m_schema.firstRowHasNames = value;
                header = &k;
            } else if (name == "NumberLeadingZeros") {
                // These three keys are checked for a valid value, but nothing is stored.
                readBoolean(k, name);  // a reader takes a number with or without its leading zero
            } else if (name == "MaxScanRows") {
                readInteger(k, name, 0, 2147483647);  // the guess scans what it needs to
            } else if (name == "CurrencyPosFormat") {
                readInteger(k, name, 0, 3);  // the symbol is read on either side of the value
            } else if (name == "CurrencyNegFormat") {
                readInteger(k, name, 0, 15);  // every sign form is read: -1, 1-, (1)
            } else if (name == "NumberDigits") {
                m_schema.numberDigits = readInteger(k, name, 0, 9);
            } else if (name == "CurrencyDigits") {
                m_schema.currencyDigits = readInteger(k, name, 0, 9);
            } else if (name == "CharacterSet") {
                readCharacterSet(k);
            } else if (name == "DateTimeFormat") {
                readDateTimeFormat(k);
            } else if (name == "DecimalSymbol") {
                m_schema.decimalSymbol = readSymbol(k, name);
            } else if (name == "CurrencyDecimalSymbol") {
                m_schema.currencyDecimalSymbol = readSymbol(k, name);
                currencyDecimal = &k;
            } else if (name == "CurrencyThousandSymbol") {
                // An empty value is stored as is, skipping readSymbol, which would refuse it.
                m_schema.currencyThousandSymbol = k.value.empty() ? std::string() : readSymbol(k, name);
                currencyThousand = &k;
            } else if (name == "CurrencySymbol") {
                readCurrencySymbol(k);
            } else if (name == "TextDelimiter") {
                readTextDelimiter(k);
            }
        }
        // Must come after the loop: DecimalSymbol may stand after the currency keys whose defaults
        // it sets.
        resolveSymbols(currencyDecimal, currencyThousand);
        readColumns(columns);
        return std::move(m_schema);
    }

  private:
    [[noreturn]] void fail(const SchemaKey& k, const std::string& problem) const {
        // The message starts "file, line n, section [name]: " from the key's own line.
        throw ESchemaIniError(m_file.where(k.line, m_section.name) + ": " + problem);
    }

    [[noreturn]] void failValue(const SchemaKey& k, std::string_view name, const std::string& allowed,
                                const std::string& hint = {}) const {
        fail(k, Format("%s=%s: the value is %s%s", std::string(name), shown(k.value), allowed, hint));
    }

    void readFormat(const SchemaKey& k) {
        const std::string& v = k.value;
        const std::string allowed =
            "one of TabDelimited, CSVDelimited, FixedLength or Delimited(c), c being the one character that "
            "separates the fields (any but the double quote)";
        if (equalsIgnoreCase(v, "TabDelimited")) {
            m_schema.layout = dlDelimited;
            m_schema.separator = '\t';
        } else if (equalsIgnoreCase(v, "CSVDelimited")) {
            m_schema.layout = dlDelimited;
            m_schema.separator = ',';
        } else if (equalsIgnoreCase(v, "FixedLength")) {
            m_schema.layout = dlFixedWidth;
        } else if (startsWithIgnoreCase(v, "Delimited(") && v.ends_with(')')) {
            // Strips "Delimited(" (10 bytes) and ")": "Delimited(;)" has 12 bytes, so substr(10,
            // 1) gives ";"; "Delimited()" gives an empty inner and fails.
            const std::string_view inner = std::string_view(v).substr(10, v.size() - 11);
            if (inner.size() != 1 || inner == "\"") {
                failValue(k, "Format", allowed,
                          inner.size() > 1 && utf8Length(inner) == 1
                              ? std::string("; a separator beyond ASCII is not supported")
                              : std::string());
            }
            m_schema.layout = dlDelimited;
            m_schema.separator = inner.front();
        } else {
            failValue(k, "Format", allowed,
                      didYouMean(v, {"TabDelimited", "CSVDelimited", "FixedLength", "Delimited(;)"}));
        }
        // Kept so a separator/quote clash can point at this line when TextDelimiter was not given.
        m_formatLine = &k;
    }

    bool readBoolean(const SchemaKey& k, std::string_view name) const {
        if (equalsIgnoreCase(k.value, "True")) {
            return true;
        }
        if (equalsIgnoreCase(k.value, "False")) {
            return false;
        }
        // failValue throws, so the function never returns past this call.
        failValue(k, name, "True or False", didYouMean(k.value, {"True", "False"}));
    }

    int readInteger(const SchemaKey& k, std::string_view name, int low, int high) const {
        int value = 0;
        // from_chars takes a leading "-" but no "+" or blank, and the end check refuses trailing
        // text such as "12abc".
        auto [p, ec] = std::from_chars(k.value.data(), k.value.data() + k.value.size(), value);
        if (ec != std::errc() || p != k.value.data() + k.value.size() || value < low || value > high) {
            failValue(k, name, Format("a whole number from %d to %d", low, high));
        }
        return value;
    }

    void readCharacterSet(const SchemaKey& k) {
        const std::string encoding = TextDecoder::encodingOf(k.value);
        // An empty name from encodingOf skips the probe; the value is stored as written in either
        // case.
        if (!encoding.empty()) {
            try {
                // Only constructs a decoder to learn whether the system accepts the encoding; an
                // Exception means it does not.
                TextDecoder probe(encoding);
            } catch (const Exception&) {
                failValue(k, "CharacterSet",
                          "ANSI, OEM, UNICODE, a code page number such as 1252 or 65001, or the name of a character "
                          "set this system can read",
                          didYouMean(k.value, {"ANSI", "OEM", "UNICODE"}));
            }
        }
        m_schema.characterSet = k.value;
    }

    // Letters stand for fields (d, m, y, h, n, s) or AM/PM; any other letter is a mistake, not a literal.
    void readDateTimeFormat(const SchemaKey& k) {
        const std::string& v = k.value;
        bool hasField = false;
        bool strayLetter = false;
        for (size_t i = 0; i < v.size(); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(v[i])));
            // The skips plus the loop's own ++i step over all of "am/pm" (5) or "ampm" (4), so
            // their a, m and p neither count as fields nor as stray letters.
            if (startsWithIgnoreCase(std::string_view(v).substr(i), "am/pm")) {
                i += 4;
            } else if (startsWithIgnoreCase(std::string_view(v).substr(i), "ampm")) {
                i += 3;
            } else if (std::string_view("dmyhns").find(c) != std::string_view::npos) {
                hasField = true;
            } else if (c >= 'a' && c <= 'z') {
                strayLetter = true;
            }
        }
        // "dd.mm.yyyy hh:nn AM/PM" passes; "yyyy-mm-ddThh" fails on the T, and a pattern of digits
        // and punctuation alone fails for having no field.
        if (!hasField || strayLetter) {
            failValue(k, "DateTimeFormat",
                      "a pattern of the letters d, m, y, h, n (minutes), s and AM/PM, such as dd.mm.yyyy hh:nn:ss");
        }
        m_schema.dateTimeFormat = k.value;
    }

    // One character that is no digit, sign, blank, parenthesis or quote: the decimal and thousands symbols.
    std::string readSymbol(const SchemaKey& k, std::string_view name) const {
        const std::string& v = k.value;
        const bool one = utf8Length(v) == 1;
        // An empty value has length 0 and fails; the digit and sign tests look at the first byte
        // only, which for a multi-byte character is at least 0x80 and passes.
        if (!one || (v[0] >= '0' && v[0] <= '9') || std::string_view("+-()\"eE").find(v[0]) != std::string_view::npos) {
            failValue(k, name, "one character that is no digit, sign, parenthesis, quote or letter e");
        }
        return v;
    }

    void readCurrencySymbol(const SchemaKey& k) {
        // Checked byte by byte, so a multi-byte symbol such as € is not affected.
        if (k.value.find_first_of("0123456789+-()\"") != std::string::npos) {
            failValue(k, "CurrencySymbol",
                      "a text without digits, signs, parentheses or double quotes, such as € or EUR");
        }
        m_schema.currencySymbol = k.value;
    }

    void readTextDelimiter(const SchemaKey& k) {
        // "none" stores '\0', which resolveSymbols takes as no quote character.
        if (equalsIgnoreCase(k.value, "none")) {
            m_schema.quote = '\0';
        } else if (k.value.size() == 1 && !(k.value[0] >= '0' && k.value[0] <= '9')) {
            m_schema.quote = k.value[0];
        } else {
            failValue(k, "TextDelimiter",
                      "the one character that encloses text fields (an ASCII character, no digit), or none");
        }
        m_quoteLine = &k;
    }

    // Applies the defaults the symbols take from each other and refuses pairs a value could not be read by.
    void resolveSymbols(const SchemaKey* currencyDecimal, const SchemaKey* currencyThousand) {
        // Without its own key the currency decimal symbol follows DecimalSymbol, whether that was
        // given or left at its default.
        if (currencyDecimal == nullptr) {
            m_schema.currencyDecimalSymbol = m_schema.decimalSymbol;
        }
        if (currencyThousand == nullptr) {
            // Example: DecimalSymbol=, with neither currency key gives currency symbols "," and
            // "."; with "." the thousands symbol is empty.
            m_schema.currencyThousandSymbol = thousandsSymbolFor(m_schema.currencyDecimalSymbol);
        } else if (m_schema.currencyThousandSymbol == m_schema.currencyDecimalSymbol) {
            fail(*currencyThousand, Format("CurrencyThousandSymbol=%s is the decimal symbol of currency values too",
                                           shown(m_schema.currencyThousandSymbol)));
        }
        if (m_schema.layout == dlDelimited && m_schema.quote != '\0' && m_schema.quote == m_schema.separator) {
            // The error names the TextDelimiter line when there is one, otherwise the Format line
            // that set the separator.
            const SchemaKey* k = m_quoteLine != nullptr ? m_quoteLine : m_formatLine;
            fail(*k, Format("the fields are separated and enclosed by the same character %s",
                            shown(std::string(1, m_schema.quote))));
        }
    }

    void readColumns(const std::vector<const SchemaKey*>& columns) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] == nullptr) {
                // The last element is always set, since the vector only grew to a column that was
                // given. Example: Col1 and Col3 give [Col1, null, Col3], and the message reads
                // "Col3 follows no Col2".
                const auto next = std::find_if(columns.begin() + static_cast<ptrdiff_t>(i), columns.end(),
                                               [](const SchemaKey* k) { return k != nullptr; });
                fail(**next, Format("%s follows no Col%d: the column keys are numbered from Col1 without gaps",
                                    shown((*next)->key), i + 1));
            }
            m_schema.columns.push_back(readColumn(*columns[i]));
        }
        // Format may stand after the column keys, so this check and the Width check in readColumn
        // see the final layout.
        if (m_schema.layout == dlFixedWidth && m_schema.columns.empty()) {
            throw ESchemaIniError(m_file.where(m_section.line, m_section.name) +
                                  ": a fixed-width file needs its columns: Col1=Name Type Width n, ...");
        }
    }

    // Parses "Name Type [Width n]": the name may be quoted, the type must be one of m_types, and
    // Width may appear once.
    TextFileSchema::Column readColumn(const SchemaKey& k) const {
        const std::string form = "; a column is written as Name Type [Width n], a name with blanks in double quotes";
        TextFileSchema::Column column;
        column.line = k.line;
        size_t pos = 0;
        const std::string_view text = k.value;
        auto skipBlanks = [&] {
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
                ++pos;
            }
        };
        auto token = [&] {
            skipBlanks();
            const size_t start = pos;
            while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') {
                ++pos;
            }
            return text.substr(start, pos - start);
        };
        skipBlanks();
        // In a quoted name a doubled quote stands for one: "My ""big"" col" Text gives the name My
        // "big" col.
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            for (;;) {
                if (pos >= text.size()) {
                    fail(k, Format("%s=%s: the name's double quote is not closed%s", shown(k.key), shown(text), form));
                }
                if (text[pos] == '"') {
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        column.name += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                column.name += text[pos++];
            }
            // After the closing quote only a blank or the end of the value may follow.
            if (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') {
                fail(k, Format("%s=%s: text right after the quoted name%s", shown(k.key), shown(text), form));
            }
        } else {
            column.name = std::string(token());
        }
        // A quoted name of blanks only, such as " ", counts as no name.
        if (trim(column.name).empty()) {
            fail(k, Format("%s=%s: the column has no name%s", shown(k.key), shown(text), form));
        }
        const std::string_view type = token();
        if (type.empty()) {
            fail(k, Format("%s=%s: the column has no data type%s", shown(k.key), shown(text), form));
        }
        const auto known = std::find_if(m_types.begin(), m_types.end(),
                                        [&](std::string_view name) { return equalsIgnoreCase(name, type); });
        if (known == m_types.end()) {
            fail(k, Format("%s=%s: %s is no data type%s (the types are %s)%s", shown(k.key), shown(text), shown(type),
                           didYouMean(type, m_types), listed(m_types),
                           pos < text.size() ? std::string("; a name with blanks is written in double quotes")
                                             : std::string()));
        }
        column.type = std::string(*known);
        for (std::string_view word = token(); !word.empty(); word = token()) {
            // A second Width fails because column.width is already above 0; any other word after
            // the type fails too.
            if (!equalsIgnoreCase(word, "Width") || column.width != 0) {
                fail(k, Format("%s=%s: %s after the data type is not understood%s", shown(k.key), shown(text),
                               shown(word), form));
            }
            const std::string_view number = token();
            int width = 0;
            // The same whole-text checks as readInteger, so "10px" or "-3" are refused.
            auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), width);
            if (number.empty() || ec != std::errc() || p != number.data() + number.size() || width < 1 ||
                width > 65535) {
                fail(k, Format("%s=%s: the width is a whole number from 1 to 65535", shown(k.key), shown(text)));
            }
            column.width = width;
        }
        if (m_schema.layout == dlFixedWidth && column.width == 0) {
            fail(k,
                 Format("%s=%s: a column of a fixed-width file needs its width (Width n)", shown(k.key), shown(text)));
        }
        return column;
    }

    const SchemaIniFile& m_file;
    const SchemaSection& m_section;
    const std::vector<std::string_view>& m_types;
    // Filled key by key and moved out by read(), so a reader runs read() once.
    TextFileSchema m_schema;
    // These point into m_section.keys and stay valid only while that section lives.
    const SchemaKey* m_formatLine = nullptr;
    const SchemaKey* m_quoteLine = nullptr;
};

}  // namespace

// Returns the first key matched without regard to case, or nullptr.
const SchemaKey* SchemaSection::find(std::string_view key) const {
    for (const SchemaKey& k : keys) {
        if (equalsIgnoreCase(k.key, key)) {
            return &k;
        }
    }
    return nullptr;
}

// A missing file gives no sections but keeps its name for messages.
SchemaIniFile SchemaIniFile::load(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        SchemaIniFile file;
        file.m_fileName = path.string();
        return file;
    }
    // readText drops a byte-order mark and turns text that is not valid UTF-8 into UTF-8.
    return parse(IniFile::readText(path), path.string());
}

// Line numbers count from 1 and include blank and comment lines, so messages match an editor's
// numbering.
SchemaIniFile SchemaIniFile::parse(std::string_view text, std::string fileName) {
    SchemaIniFile file;
    file.m_fileName = std::move(fileName);
    const std::vector<std::string> lines = splitLines(text);
    SchemaSection* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t number = i + 1;
        const std::string line = trim(lines[i]);
        if (line.empty() || line.starts_with(';')) {
            continue;
        }
        bool trailing = false;
        if (auto name = headerName(line, trailing)) {
            // Rejects "[]", "[a.csv] x" and a header without its closing bracket.
            if (trailing || name->empty()) {
                throw ESchemaIniError(Format("%s, line %d: %s is no section header: a header is [file name]",
                                             file.m_fileName, number, shown(line)));
            }
            if (const SchemaSection* earlier = file.section(*name)) {
                throw ESchemaIniError(Format("%s, line %d: the section [%s] comes twice (lines %d and %d)",
                                             file.m_fileName, number, shown(*name), earlier->line, number));
            }
            file.m_sections.push_back(SchemaSection{std::move(*name), number, {}});
            // current is set again after each push_back, since adding a section can move the
            // earlier ones.
            current = &file.m_sections.back();
            continue;
        }
        const size_t eq = line.find('=');
        // The header test comes first, so only lines that are neither header nor comment reach
        // here.
        if (eq == std::string::npos) {
            throw ESchemaIniError(Format(
                "%s: %s is no key=value line, section header or comment (;)",
                current != nullptr ? file.where(number, current->name) : Format("%s, line %d", file.m_fileName, number),
                shown(line)));
        }
        // A key line before any header has no section to belong to.
        if (current == nullptr) {
            throw ESchemaIniError(
                Format("%s, line %d: %s stands before the first section; a section [file name] "
                       "names the file its keys describe",
                       file.m_fileName, number, shown(line)));
        }
        SchemaKey key{trim(std::string_view(line).substr(0, eq)), trim(std::string_view(line).substr(eq + 1)), number};
        if (key.key.empty()) {
            throw ESchemaIniError(file.where(number, current->name) + ": " + shown(line) + " has no key before =");
        }
        // Duplicates are compared without regard to case, so Col1 and COL1 clash; SectionReader
        // can then rely on one key per column number.
        if (const SchemaKey* earlier = current->find(key.key)) {
            throw ESchemaIniError(
                file.where(number, current->name) +
                Format(": %s comes twice in the section (lines %d and %d)", shown(key.key), earlier->line, number));
        }
        current->keys.push_back(std::move(key));
    }
    return file;
}

const SchemaSection* SchemaIniFile::section(std::string_view name) const {
    for (const SchemaSection& s : m_sections) {
        if (equalsIgnoreCase(s.name, name)) {
            return &s;
        }
    }
    return nullptr;
}

// The section name goes through shown(), since it is file text.
std::string SchemaIniFile::where(size_t line, std::string_view section) const {
    return Format("%s, line %d, section [%s]", m_fileName, line, shown(section));
}

TextFileSchema readTextFileSchema(const SchemaIniFile& file, const SchemaSection& section,
                                  const std::vector<std::string_view>& typeNames) {
    return SectionReader(file, section, typeNames).read();
}

// The 16 keys of kKeys less Format, ColNameHeader and FirstRowHasNames: 13 keys.
const std::vector<std::string_view>& schemaValueKeys() {
    static const std::vector<std::string_view> keys = {
        "MaxScanRows",       "CharacterSet",          "DateTimeFormat",         "DecimalSymbol",
        "NumberDigits",      "NumberLeadingZeros",    "CurrencySymbol",         "CurrencyPosFormat",
        "CurrencyNegFormat", "CurrencyDecimalSymbol", "CurrencyThousandSymbol", "CurrencyDigits",
        "TextDelimiter"};
    return keys;
}

// A comma decimal gives a dot for thousands; any other decimal symbol gives none.
std::string thousandsSymbolFor(std::string_view decimalSymbol) {
    return decimalSymbol == "," ? "." : "";
}

}  // namespace tessel
