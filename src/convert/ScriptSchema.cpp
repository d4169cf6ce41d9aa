/*
 * Rebuilds the target schema from the migration's own scripts: each script not tagged as a pump is
 * cut into tokens, a Cursor walks them, and a SchemaReader recognises CREATE DOMAIN, CREATE TABLE,
 * CREATE INDEX and ALTER TABLE ... ADD, filling one ScriptSchema. The reader keeps the domains it
 * has met, so a column typed by a domain gets that domain's type only when the CREATE DOMAIN
 * script comes earlier in the list. A statement whose shape does not match is dropped without any
 * error. Column type text goes to parseTargetType to become a TargetType.
 */
#include "convert/ScriptSchema.h"

#include <array>
#include <cctype>
#include <map>

#include "core/SqlText.h"
#include "core/Strings.h"

namespace tessel {

namespace {

// Word tokens match keywords in any letter case through is(), while Quoted tokens keep their case,
// so their TargetName compares exactly.
struct Token {
    enum class Type { Word, Quoted, String, Punct };
    Type type = Type::Punct;
    std::string text;  // a word as written, a quoted name without its quotes, a punctuation character

    bool is(std::string_view word) const { return type == Type::Word && equalsIgnoreCase(text, word); }
    bool isPunct(char c) const { return type == Type::Punct && text.size() == 1 && text[0] == c; }
    bool isName() const { return type == Type::Word || type == Type::Quoted; }
    TargetName name() const { return {text, type == Type::Quoted}; }
};

// Bytes of 0x80 and above count as word characters, so a UTF-8 name with non-ASCII letters stays
// one Word token.
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else if (c == '"' || c == '\'') {
            // The position after the closing quote; an unclosed run takes the rest of the text.
            const size_t end = sqlQuotedEnd(s, i);
            // end is the position after the closing quote, so end - i - 2 drops both quotes: for
            // 'it''s' at i = 0, end = 7 and the inner text is it''s, which the doubled-quote
            // replacement turns into it's.
            const std::string_view inner =
                end == std::string_view::npos ? s.substr(i + 1) : s.substr(i + 1, end - i - 2);
            tokens.push_back({c == '"' ? Token::Type::Quoted : Token::Type::String,
                              replaceAll(inner, std::string(2, c), std::string(1, c))});
            i = end == std::string_view::npos ? s.size() : end;
        } else if (const size_t after = skipSqlNonCode(s, i); after != i) {
            i = after;  // a comment
        } else if (isWordCharacter(c)) {
            size_t end = i;
            while (end < s.size() && isWordCharacter(s[end])) {
                ++end;
            }
            tokens.push_back({Token::Type::Word, std::string(s.substr(i, end - i))});
            i = end;
        } else {
            // Every other character becomes a one-character Punct token, so an operator of two
            // characters yields two tokens.
            tokens.push_back({Token::Type::Punct, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

// Walks the tokens of one statement.
class Cursor {
  public:
    // Only a reference to the tokens is kept, so the vector must outlive the cursor.
    explicit Cursor(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    bool atEnd() const { return m_at >= m_tokens.size(); }
    size_t position() const { return m_at; }
    // No bounds check; callers test atEnd first.
    const Token& peek() const { return m_tokens[m_at]; }
    bool take(std::string_view word) {
        if (!atEnd() && peek().is(word)) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool takePunct(char c) {
        if (!atEnd() && peek().isPunct(c)) {
            ++m_at;
            return true;
        }
        return false;
    }
    std::optional<TargetName> takeName() {
        if (atEnd() || !peek().isName()) {
            return std::nullopt;
        }
        return m_tokens[m_at++].name();
    }
    // "(a, b, c)": the names; nothing when the group is not such a list.
    std::optional<std::vector<TargetName>> takeNameList() {
        if (!takePunct('(')) {
            return std::nullopt;
        }
        std::vector<TargetName> names;
        // Commas between names are optional, and an unclosed list ends at the last token with the
        // names gathered so far; a string or punctuation other than a comma inside makes the whole
        // list nothing.
        while (!atEnd() && !takePunct(')')) {
            auto name = takeName();
            if (!name) {
                return std::nullopt;
            }
            names.push_back(std::move(*name));
            takePunct(',');
        }
        return names;
    }
    // The tokens up to the ")" that closes the group just opened, split at its top-level commas.
    std::vector<std::vector<Token>> takeItems() {
        // Starts with one empty item, so "()" yields a single empty item, which readTable skips.
        // depth keeps commas of nested groups inside their item, so NUMERIC(10, 2) stays one item;
        // the closing ")" is consumed.
        std::vector<std::vector<Token>> items(1);
        int depth = 0;
        while (!atEnd()) {
            const Token& t = m_tokens[m_at++];
            if (t.isPunct('(')) {
                ++depth;
            } else if (t.isPunct(')')) {
                if (depth == 0) {
                    break;
                }
                --depth;
            } else if (t.isPunct(',') && depth == 0) {
                items.emplace_back();
                continue;
            }
            items.back().push_back(t);
        }
        return items;
    }

  private:
    const std::vector<Token>& m_tokens;
    size_t m_at = 0;
};

// The words that end a column's type in a column definition.
constexpr std::array kTypeEnd{"DEFAULT",    "NOT",   "NULL",    "CONSTRAINT", "PRIMARY",  "UNIQUE",
                              "REFERENCES", "CHECK", "COLLATE", "COMPUTED",   "GENERATED"};

bool endsType(const Token& t) {
    for (const char* word : kTypeEnd) {
        if (t.is(word)) {
            return true;
        }
    }
    return false;
}

// No blank goes before ",", "(" or ")" or after "(": the tokens NUMERIC ( 10 , 2 ) join as
// "NUMERIC(10, 2)". tokens[i - 1] is read, so from must be at least 1.
std::string joinTokens(const std::vector<Token>& tokens, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) {
        const bool tight =
            tokens[i].isPunct(',') || tokens[i].isPunct(')') || tokens[i].isPunct('(') || tokens[i - 1].isPunct('(');
        if (!text.empty() && !tight) {
            text += ' ';
        }
        text += tokens[i].text;
    }
    return text;
}

class SchemaReader {
  public:
    // Only the leading words choose the reader; CREATE followed by any word other than DOMAIN or
    // TABLE goes to readIndex, which returns without a result when INDEX does not follow.
    void read(const TScript& script) {
        const std::vector<Token> tokens = tokenize(script.text());
        Cursor c(tokens);
        if (c.take("CREATE")) {
            if (c.take("DOMAIN")) {
                readDomain(c, tokens);
            } else if (c.take("TABLE")) {
                readTable(c, script.tag);
            } else {
                readIndex(c, script.tag);
            }
        } else if (c.take("ALTER") && c.take("TABLE")) {
            readAlterTable(c, script.tag);
        }
    }

    ScriptSchema schema;

  private:
    // The type runs from after AS to the first type-ending word or the end, so "CREATE DOMAIN
    // D_NAME AS VARCHAR(40) NOT NULL" stores "VARCHAR(40)"; a later domain with the same key
    // replaces it.
    void readDomain(Cursor& c, const std::vector<Token>& tokens) {
        auto name = c.takeName();
        if (!name) {
            return;
        }
        c.take("AS");
        const size_t from = c.position();
        size_t to = from;
        while (to < tokens.size() && !endsType(tokens[to])) {
            ++to;
        }
        m_domains[name->key()] = joinTokens(tokens, from, to);
    }

    void readTable(Cursor& c, const std::string& tag) {
        auto name = c.takeName();
        if (!name || !c.takePunct('(')) {
            return;
        }
        // The table is recorded even when no column can be read.
        SchemaTable table{*name, {}, tag};
        for (const auto& item : c.takeItems()) {
            if (item.empty()) {
                continue;
            }
            const Token& first = item[0];
            if (first.is("CONSTRAINT") || first.is("PRIMARY") || first.is("UNIQUE") || first.is("FOREIGN") ||
                first.is("CHECK")) {
                // A table-level constraint is read by a cursor of its own over a copy of the
                // item's tokens.
                std::vector<Token> constraint(item);
                Cursor inner(constraint);
                readConstraint(inner, *name, tag);
                continue;
            }
            if (!first.isName()) {
                continue;
            }
            // The column's type is every token after the name up to the first type-ending word.
            size_t end = 1;
            while (end < item.size() && !endsType(item[end])) {
                ++end;
            }
            if (end < item.size() && item[end].is("COMPUTED")) {
                continue;  // no room in the row
            }
            SchemaColumn column{first.name(), joinTokens(item, 1, end), std::nullopt};
            // A type of exactly one name may be a domain; built-in words such as INTEGER simply
            // find no domain and keep their own text.
            if (end == 2 && item[1].isName()) {
                if (auto domain = m_domains.find(item[1].name().key()); domain != m_domains.end()) {
                    column.typeText = domain->second;
                }
            }
            column.type = parseTargetType(column.typeText);
            // An inline PRIMARY or UNIQUE, matched by that word alone, adds an unnamed one-column
            // index for this column.
            for (size_t i = end; i < item.size(); ++i) {
                if (item[i].is("PRIMARY") || item[i].is("UNIQUE")) {
                    SchemaIndex index;
                    index.kind = item[i].is("PRIMARY") ? SchemaIndex::Kind::PrimaryKey : SchemaIndex::Kind::Unique;
                    index.table = *name;
                    index.columns = {first.name()};
                    index.scriptTag = tag;
                    schema.indexes.push_back(std::move(index));
                }
            }
            table.columns.push_back(std::move(column));
        }
        schema.tables.push_back(std::move(table));
    }

    // Expects [UNIQUE] [ASC|ASCENDING|DESC|DESCENDING] INDEX name ON table (columns); any other
    // order produces no index.
    void readIndex(Cursor& c, const std::string& tag) {
        SchemaIndex index;
        index.kind = c.take("UNIQUE") ? SchemaIndex::Kind::Unique : SchemaIndex::Kind::Index;
        if (!c.take("ASC") && !c.take("ASCENDING") && !c.take("DESC")) {
            c.take("DESCENDING");
        }
        if (!c.take("INDEX")) {
            return;
        }
        auto name = c.takeName();
        if (!name || !c.take("ON")) {
            return;
        }
        auto table = c.takeName();
        auto columns = c.takeNameList();  // nothing for an index over an expression (COMPUTED BY)
        if (!table || !columns) {
            return;
        }
        index.name = name->text;
        index.table = *table;
        index.columns = std::move(*columns);
        index.scriptTag = tag;
        schema.indexes.push_back(std::move(index));
    }

    // Only ADD is followed; an added column finds none of the constraint words in readConstraint
    // and is dropped.
    void readAlterTable(Cursor& c, const std::string& tag) {
        auto table = c.takeName();
        if (!table || !c.take("ADD")) {
            return;
        }
        readConstraint(c, *table, tag);
    }

    // [CONSTRAINT name] PRIMARY KEY (...) | UNIQUE (...) | FOREIGN KEY (...) REFERENCES ...
    void readConstraint(Cursor& c, const TargetName& table, const std::string& tag) {
        SchemaIndex index;
        if (c.take("CONSTRAINT")) {
            auto name = c.takeName();
            if (!name) {
                return;
            }
            index.name = name->text;
        }
        if (c.take("PRIMARY") && c.take("KEY")) {
            index.kind = SchemaIndex::Kind::PrimaryKey;
        } else if (c.take("UNIQUE")) {
            index.kind = SchemaIndex::Kind::Unique;
        } else if (c.take("FOREIGN") && c.take("KEY")) {
            index.kind = SchemaIndex::Kind::ForeignKey;
        } else {
            return;
        }
        auto columns = c.takeNameList();
        if (!columns) {
            return;
        }
        index.table = table;
        index.columns = std::move(*columns);
        index.scriptTag = tag;
        schema.indexes.push_back(std::move(index));
    }

    std::map<std::string, std::string> m_domains;
};

}  // namespace

// Only ASCII letters are raised to capitals, so bare names that differ only in non-ASCII letter
// case get different keys.
std::string TargetName::key() const {
    return quoted ? text : toUpperAscii(text);
}

// key must already be in key() form; the first column with that key wins.
const SchemaColumn* SchemaTable::column(const std::string& key) const {
    for (const auto& c : columns) {
        if (c.name.key() == key) {
            return &c;
        }
    }
    return nullptr;
}

// A named Unique entry reads "unique index NAME", whether it came from a constraint or from CREATE
// UNIQUE INDEX.
std::string SchemaIndex::description() const {
    switch (kind) {
        case Kind::PrimaryKey:
            return name.empty() ? "primary key" : "primary key " + name;
        case Kind::Unique:
            return name.empty() ? "unique key" : "unique index " + name;
        case Kind::ForeignKey:
            return name.empty() ? "foreign key" : "foreign key " + name;
        case Kind::Index:
            break;
    }
    return "index " + name;
}

const SchemaTable* ScriptSchema::table(const std::string& key) const {
    for (const auto& t : tables) {
        if (t.name.key() == key) {
            return &t;
        }
    }
    return nullptr;
}

// One reader serves every script, in list order, so domain types carry from earlier scripts to
// later tables. Tags starting with PUMP in any letter case are skipped.
ScriptSchema readScriptSchema(const std::vector<TScript>& scripts) {
    SchemaReader reader;
    for (const auto& script : scripts) {
        if (startsWithIgnoreCase(script.tag, "PUMP")) {
            continue;  // rows, not schema
        }
        reader.read(script);
    }
    return std::move(reader.schema);
}

}  // namespace tessel
