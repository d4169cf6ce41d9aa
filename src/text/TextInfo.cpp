#include <charconv>
#include <filesystem>

#include "core/Format.h"
#include "core/Strings.h"
#include "text/IniFile.h"
#include "text/TextInfoGuesser.h"
#include "text/TextModelUnit.h"

namespace tessel {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next token of a column definition, or an empty view at the end. A token in double quotes keeps them;
// a doubled quote inside stands for a quote and does not end it (QuoteIfSpaced writes names so).
std::string nextToken(std::string_view text, size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    size_t start = pos;
    if (pos < text.size() && text[pos] == '"') {
        ++pos;
        for (;;) {
            if (pos >= text.size()) {
                return std::string(text.substr(start)) + '"';
            }
            if (text[pos] == '"') {
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    pos += 2;
                    continue;
                }
                ++pos;
                return std::string(text.substr(start, pos - start));
            }
            ++pos;
        }
    }
    while (pos < text.size() && !isBlank(text[pos])) {
        ++pos;
    }
    return std::string(text.substr(start, pos - start));
}

// A decimal integer, or 0 when the text is not one.
int toIntOrZero(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

std::string formatValue(TDataLayout layout, TFieldSeparator separator) {
    if (layout == dlFixedWidth) {
        return "FixedLength";
    }
    switch (separator) {
        case fsTab:
            return "TabDelimited";
        case fsComma:
            return "CSVDelimited";
        case fsSpace:
            return "Delimited( )";
        case fsSemiColon:
            return "Delimited(;)";
        case fsDash:
            return "Delimited(-)";
    }
    return "Delimited( )";
}

}  // namespace

char SeparatorChar(TFieldSeparator separator) {
    switch (separator) {
        case fsSpace:
            return ' ';
        case fsTab:
            return '\t';
        case fsComma:
            return ',';
        case fsSemiColon:
            return ';';
        case fsDash:
            return '-';
    }
    return ' ';
}

TColInfo ParseColumnDefinition(std::string_view text) {
    TColInfo info;
    size_t pos = 0;
    info.Name = nextToken(text, pos);
    if (info.Name.empty()) {
        return info;
    }
    info.DataType = nextToken(text, pos);
    if (info.DataType.empty()) {
        return info;
    }
    for (std::string token = nextToken(text, pos); !token.empty(); token = nextToken(text, pos)) {
        if (token == "Width") {
            info.Width = toIntOrZero(nextToken(text, pos));
        } else {
            info.Extra += token;
        }
    }
    return info;
}

std::string QuoteIfSpaced(std::string_view text) {
    std::string s = trim(text);
    if (s.find(' ') == std::string::npos) {
        return s;
    }
    return '"' + replaceAll(s, "\"", "\"\"") + '"';
}

void TTextInfo::SetTextFileName(std::string path) {
    m_textFileName = std::move(path);
    size_t slash = m_textFileName.rfind('/');
    m_schemaFileName =
        (slash == std::string::npos ? std::string() : m_textFileName.substr(0, slash + 1)) + "Schema.ini";
}

std::string TTextInfo::TableName() const {
    size_t slash = m_textFileName.rfind('/');
    return slash == std::string::npos ? m_textFileName : m_textFileName.substr(slash + 1);
}

void TTextInfo::LoadSchema() {
    std::error_code ec;
    if (!std::filesystem::exists(m_schemaFileName, ec)) {
        throw Exception(Format("Schema file %s not found", m_schemaFileName));
    }
    IniFile ini = IniFile::load(m_schemaFileName);
    const std::string section = TableName();
    m_guess = false;

    std::string format = toLowerAscii(ini.value(section, "Format").value_or(std::string()));
    if (format == "fixedlength") {
        m_dataLayout = dlFixedWidth;
    } else if (format == "tabdelimited") {
        m_dataLayout = dlDelimited;
        m_separator = fsTab;
    } else if (format == "csvdelimited") {
        m_dataLayout = dlDelimited;
        m_separator = fsComma;
    } else if (format.starts_with("delimited(")) {
        m_dataLayout = dlDelimited;
        char c = format.size() > 10 ? format[10] : '\0';
        switch (c) {
            case '\t':
                m_separator = fsTab;
                break;
            case ' ':
                m_separator = fsSpace;
                break;
            case ',':
                m_separator = fsComma;
                break;
            case '-':
                m_separator = fsDash;
                break;
            case ';':
                m_separator = fsSemiColon;
                break;
            default:
                // The layout page offers these five; naming them saves a guess at what else might work.
                throw Exception(
                    Format("Unsupported delimiter specified: %s (supported: Delimited(;), Delimited(,), "
                           "Delimited(-), Delimited( ), TabDelimited, CSVDelimited)",
                           format));
        }
    }

    // A section written by hand carries the flag under the text driver's own key: taking it keeps the wizard
    // from showing the opposite and saving it so.
    auto header = ini.value(section, "FirstRowHasNames");
    if (!header) {
        header = ini.value(section, "ColNameHeader");
    }
    m_firstRowHasNames = toLowerAscii(header.value_or("True")) == "true";

    m_schemaColumns.clear();
    for (int n = 1;; ++n) {
        auto definition = ini.value(section, "Col" + std::to_string(n));
        if (!definition || definition->empty()) {
            break;
        }
        m_schemaColumns.push_back(std::move(*definition));
    }
}

void TTextInfo::SaveSchema() const {
    IniFile ini;
    try {
        ini = IniFile::load(m_schemaFileName);
    } catch (const Exception&) {
        // An existing file that cannot be read cannot be rewritten without losing its other sections.
        throw Exception(Format("Unable to write to %s", m_schemaFileName));
    }
    IniFile::KeyValues keys;
    keys.emplace_back("Format", formatValue(m_dataLayout, m_separator));
    // A missing key reads as "True", so a false flag is written too, or the file would come back with it set.
    keys.emplace_back("FirstRowHasNames", m_firstRowHasNames ? "True" : "False");
    for (size_t i = 0; i < m_schemaColumns.size(); ++i) {
        keys.emplace_back("Col" + std::to_string(i + 1), m_schemaColumns[i]);
    }
    ini.replaceSection(TableName(), keys);
    ini.save(m_schemaFileName);
}

void TTextInfo::GuessFromExtension() {
    m_guess = true;
    const std::string name = TableName();
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : toLowerAscii(name.substr(dot));
    if (ext == ".txt") {
        m_dataLayout = dlFixedWidth;
        m_separator = fsTab;
    } else if (ext == ".csv") {
        m_dataLayout = dlDelimited;
        m_separator = fsComma;
    } else if (ext == ".tsv") {
        m_dataLayout = dlDelimited;
        m_separator = fsTab;
    } else {
        m_dataLayout = dlFixedWidth;
        m_separator = fsComma;
    }
    m_firstRowHasNames = true;
}

void TTextInfo::GuessColumns(const std::string& encoding) {
    TTextInfoGuesser guesser;
    guesser.TextInfo = this;
    guesser.Encoding = encoding;
    guesser.Execute();
}

void TTextInfo::GuessFirstRowHasNames(const std::string& encoding) {
    TTextInfoGuesser guesser;
    guesser.TextInfo = this;
    guesser.Encoding = encoding;
    m_firstRowHasNames = guesser.FirstRowLooksLikeNames();
}

}  // namespace tessel
