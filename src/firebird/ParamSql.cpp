#include "firebird/ParamSql.h"

#include "core/SqlText.h"

namespace tessel::firebird {

bool isParamNameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           u >= 0x80;
}

ParamSql parseParamSql(std::string_view s) {
    ParamSql out;
    out.sql.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (size_t end = skipSqlNonCode(s, i); end != i) {
            out.sql.append(s.substr(i, end - i));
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
            out.names.push_back(std::move(name));
            out.sql += '?';
            i = end;
        } else if (c == ':' && i + 1 < s.size() && isParamNameChar(s[i + 1])) {
            size_t end = i + 1;
            while (end < s.size() && isParamNameChar(s[end])) {
                ++end;
            }
            out.names.emplace_back(s.substr(i + 1, end - i - 1));
            out.sql += '?';
            i = end;
        } else {
            out.sql += c;
            ++i;
        }
    }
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
