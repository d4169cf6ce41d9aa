#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::firebird {

// A statement written with ":name" parameters, turned into the "?" placeholders the engine takes.
struct ParamSql {
    std::string sql;                 // the statement with a "?" for every parameter
    std::vector<std::string> names;  // the parameter of each "?", in order (a repeated name appears again)
};

// Replaces ":name" and ':"Quoted Name"' by "?" outside string literals, quoted identifiers and comments.
// A name runs over letters, digits, "_" and "$" (and bytes of non-ASCII characters); a quoted name keeps
// its text with doubled quotes made single. A colon followed by nothing name-like stays as it is.
ParamSql parseParamSql(std::string_view sql);

// The statement with every parameter found as parseParamSql finds them replaced by what `replacement` gives for
// its name.
std::string replaceParams(std::string_view sql, const std::function<std::string(const std::string& name)>& replacement);

// Whether a character can be part of a parameter name (bytes of non-ASCII characters included).
bool isParamNameChar(char c);

// Whether the text holds a ";" outside string literals, quoted identifiers and comments.
bool containsStatementTerminator(std::string_view sql);

}  // namespace tessel::firebird
