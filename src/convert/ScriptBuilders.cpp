/*
 * Builds the lines of generated target statements from names already mapped: a parameterised
 * INSERT, primary keys, indexes, foreign keys, checks and generator triggers. It also makes index,
 * generator and trigger names held to 31 characters, and splits UDF declaration files into
 * declarations. Every builder returns a new vector of lines, and the column lists all go through
 * AddColumnLines. Bad input throws Exception. UdfDeclarationSplitter is the only part that keeps
 * text between calls.
 */
#include "convert/ScriptBuilders.h"

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/SqlText.h"
#include "core/Strings.h"

namespace tessel {

namespace {

// The identifier length limit that IndexName, GeneratorName and TriggerName all cut to.
constexpr size_t kMaxIdentifier = 31;

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isIdentifierChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// The index is the rule number as ForeignKeyFacts stores it, so 0 is NO ACTION and 3 is SET
// DEFAULT.
const char* ruleWord(int rule) {
    static const char* const kWords[] = {"NO ACTION", "CASCADE", "SET NULL", "SET DEFAULT"};
    if (rule < 0 || rule > 3) {
        throw Exception(Format("Unknown key rule (%d", rule));
    }
    return kWords[rule];
}

// Matching ignores case, so " and " and " Between " count as well.
bool matchesAt(std::string_view s, size_t pos, std::string_view word) {
    return startsWithIgnoreCase(s.substr(pos), word);
}

// A rule is source text: a line break in it could make a line of the script file that reads as a section
// header. Outside literals, quoted names and comments a control character is only white space.
std::string blankControlsInCode(std::string text) {
    // skipSqlNonCode returns an end past a literal, quoted name or comment starting at i, or i
    // itself when none starts there. Control characters inside those spans are therefore kept.
    size_t i = 0;
    while (i < text.size()) {
        if (size_t end = skipSqlNonCode(text, i); end != i) {
            i = end;
            continue;
        }
        auto u = static_cast<unsigned char>(text[i]);
        if (u < 32 || u == 127) {
            text[i] = ' ';
        }
        ++i;
    }
    return text;
}

}  // namespace

// Appends to lines without clearing it; an empty list adds nothing.
void AddColumnLines(const std::vector<std::string>& names, std::vector<std::string>& lines) {
    for (size_t i = 0; i < names.size(); ++i) {
        lines.push_back("  " + names[i] + (i + 1 < names.size() ? "," : ""));
    }
}

std::vector<std::string> PumpScriptLines(std::string_view table, const std::vector<std::string>& columns) {
    std::vector<std::string> lines;
    // n column lines, n parameter lines and the three fixed lines; 3 columns reserve 9.
    lines.reserve(2 * columns.size() + 3);
    lines.push_back("INSERT INTO " + std::string(table) + " (");
    AddColumnLines(columns, lines);
    lines.emplace_back(") VALUES (");
    for (size_t i = 0; i < columns.size(); ++i) {
        lines.push_back("  :" + columns[i] + (i + 1 < columns.size() ? "," : ""));
    }
    lines.emplace_back(")");
    return lines;
}

std::vector<std::string> PrimaryKeyLines(std::string_view table, const std::vector<std::string>& columns) {
    std::vector<std::string> lines{"ALTER TABLE " + std::string(table), "ADD PRIMARY KEY ("};
    AddColumnLines(columns, lines);
    lines.emplace_back(")");
    return lines;
}

std::vector<std::string> IndexLines(std::string_view indexName, bool unique, std::string_view table,
                                    const std::vector<std::string>& columns) {
    std::vector<std::string> lines{
        std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + std::string(indexName),
        "ON " + std::string(table) + "("};
    AddColumnLines(columns, lines);
    lines.emplace_back(")");
    return lines;
}

// "1st-Key" loses the "-" to give "1stKey", which starts with a digit and becomes "IX_1stKey";
// "--" leaves nothing and throws.
std::string CleanIndexName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (isIdentifierChar(c)) {
            out += c;
        }
    }
    if (out.empty()) {
        throw Exception(Format("Invalid index name %s for parsing", name));
    }
    if (!isAsciiLetter(out[0])) {
        out.insert(0, "IX_");
    }
    return out;
}

std::string IndexName(std::string_view sourceName, int counter) {
    std::string name = CleanIndexName(ShortenName(Format("%s%d", sourceName, counter), kMaxIdentifier));
    // The prefix can push the name past the identifier limit, which the target refuses.
    if (name.size() > kMaxIdentifier) {
        // A 31-character cleaned name that starts with a digit becomes 34 characters with the
        // prefix; its last 28 characters are kept, so the result is 31.
        name = "IX_" + name.substr(name.size() - (kMaxIdentifier - 3));
    }
    return name;
}

std::vector<std::string> ForeignKeyLines(std::string_view table, const ForeignKeyFacts& key) {
    std::vector<std::string> lines{"ALTER TABLE " + std::string(table), "ADD CONSTRAINT " + key.constraintName,
                                   "FOREIGN KEY ("};
    AddColumnLines(key.columns, lines);
    lines.push_back(") REFERENCES " + key.relatedTable + "(");
    AddColumnLines(key.relatedColumns, lines);
    lines.emplace_back(")");
    // Both rules are looked up before either is used, so an unknown update rule fails even when
    // the delete rule is fine.
    const char* deleteWord = ruleWord(key.deleteRule);
    const char* updateWord = ruleWord(key.updateRule);
    // Rule 0 (NO ACTION) writes no clause and leaves the target's default in force.
    if (key.deleteRule != 0) {
        lines.push_back(std::string("ON DELETE ") + deleteWord);
    }
    if (key.updateRule != 0) {
        lines.push_back(std::string("ON UPDATE ") + updateWord);
    }
    return lines;
}

std::string RewriteValidationRule(std::string_view rule, std::string_view column, bool useDialect3) {
    std::string text = std::string(column) + " ";
    char quote = '"';
    if (useDialect3) {
        text += replaceAll(rule, "\"", "'");
        quote = '\'';
    } else {
        text += rule;
    }
    std::string out;
    out.reserve(text.size() * 2);
    bool inQuotes = false;
    bool inBetween = false;  // the next AND belongs to BETWEEN ... AND ...
    // Example: column Price with rule ">0 AND <10" becomes "Price >0 AND Price <10". With "BETWEEN
    // 1 AND 5", the BETWEEN sets inBetween, so that AND is copied in its original case and the
    // column is not repeated.
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        // In dialect 3 every double quote has already been turned into a single quote, so only
        // single quotes open and close literals.
        if (c == quote) {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            if (matchesAt(text, i, " BETWEEN ")) {
                inBetween = true;
            } else if (matchesAt(text, i, " AND ")) {
                if (inBetween) {
                    inBetween = false;
                    out.append(text, i, 5);
                } else {
                    // A joining AND or OR is written in upper case whatever its case in the rule.
                    out += " AND " + std::string(column) + " ";
                }
                i += 5;
                continue;
            } else if (matchesAt(text, i, " OR ")) {
                out += " OR " + std::string(column) + " ";
                i += 4;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return blankControlsInCode(out);
}

std::vector<std::string> CheckLines(std::string_view table, std::string_view constraintName,
                                    std::string_view condition) {
    return {"ALTER TABLE " + std::string(table) + " ", "  ADD CONSTRAINT " + std::string(constraintName),
            "  CHECK (" + std::string(condition) + ")"};
}

std::string GeneratorName(std::string_view tableBare, std::string_view columnBare, int n) {
    return ShortenName(Format("G_%s%sGen%d", tableBare, columnBare, n), kMaxIdentifier);
}

std::string TriggerName(std::string_view generator) {
    return ShortenName("GetNext" + std::string(generator), kMaxIdentifier);
}

std::vector<std::string> TriggerLines(std::string_view trigger, std::string_view table, std::string_view column,
                                      std::string_view generator) {
    // The column is set on every insert, so any value the INSERT supplies for it is replaced by
    // the generator's next value, in steps of 1.
    return {"CREATE TRIGGER " + std::string(trigger) + " FOR " + std::string(table),
            "BEFORE INSERT",
            "AS",
            "BEGIN",
            "  NEW." + std::string(column) + " = GEN_ID(" + std::string(generator) + ", 1);",
            "END"};
}

std::optional<std::string> UdfDeclarationSplitter::addLine(std::string_view line) {
    // Lines are joined with CRLF, so a declaration that spans several lines keeps its line breaks
    // inside.
    m_text.append(line);
    m_text.append("\r\n");
    // Earlier lines held no semicolon (they would have ended a declaration), so the new line decides.
    if (line.find(';') == std::string_view::npos) {
        return std::nullopt;
    }
    std::string declaration = trim(m_text);
    // The buffer is cleared before the check, so after a throw the next line starts a new
    // declaration.
    m_text.clear();
    // A line such as "a; b" reaches this point ending in "b" and fails: the semicolon has to be
    // the last non-blank character.
    if (declaration.empty() || declaration.back() != ';') {
        throw Exception("Incorrect UDF termination: \";\" expected");
    }
    declaration.pop_back();
    return declaration;
}

}  // namespace tessel
