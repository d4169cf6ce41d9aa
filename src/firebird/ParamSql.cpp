#include "firebird/ParamSql.h"

#include "core/SqlText.h"

namespace tessel::firebird {

bool isParamNameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           u >= 0x80;
}

std::string replaceParams(std::string_view s, const std::function<std::string(const std::string& name)>& replacement) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (size_t end = skipSqlNonCode(s, i); end != i) {
            out.append(s.substr(i, end - i));
            i = end;
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] == '"' &&
                   sqlQuotedEnd(s, i + 1) != std::string_view::npos) {
            size_t end = sqlQuotedEnd(s, i + 1);
            std::string name;
            for (size_t k = i + 2; k + 1 < end; ++k) {
                name += s[k];
                if (s[k] == '"') {
                    ++k;  // a doubled quote stands for one
                }
            }
            out += replacement(name);
            i = end;
        } else if (c == ':' && i + 1 < s.size() && isParamNameChar(s[i + 1])) {
            size_t end = i + 1;
            while (end < s.size() && isParamNameChar(s[end])) {
                ++end;
            }
            out += replacement(std::string(s.substr(i + 1, end - i - 1)));
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

ParamSql parseParamSql(std::string_view s) {
    ParamSql out;
    out.sql = replaceParams(s, [&](const std::string& name) {
        out.names.push_back(name);
        return std::string("?");
    });
    return out;
}

bool containsStatementTerminator(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (size_t end = skipSqlNonCode(s, i); end != i) {
            i = end;
        } else if (s[i] == ';') {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

}  // namespace tessel::firebird
