#include "source/BracketNames.h"

namespace tessel::source {

std::string rewriteBracketNames(std::string_view statement, std::string_view quote,
                                const std::function<std::string(const std::string& name, size_t at)>& replace) {
    std::string out;
    out.reserve(statement.size() + 8);
    const size_t n = statement.size();
    size_t i = 0;
    while (i < n) {
        char c = statement[i];
        if (c == '\'' || (!quote.empty() && c == quote.front())) {
            // A literal or an already quoted name: copy up to its closing character (a doubled one stays inside).
            size_t end = i + 1;
            while (end < n) {
                if (statement[end] == c) {
                    if (end + 1 < n && statement[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            end = end < n ? end + 1 : n;
            out.append(statement.substr(i, end - i));
            i = end;
            continue;
        }
        if (c != '[') {
            out += c;
            ++i;
            continue;
        }
        std::string name;
        size_t j = i + 1;
        bool closed = false;
        while (j < n) {
            if (statement[j] == ']') {
                if (j + 1 < n && statement[j + 1] == ']') {
                    name += ']';
                    j += 2;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            name += statement[j++];
        }
        if (!closed) {
            // Not a bracket name after all: leave the rest as written.
            out.append(statement.substr(i));
            break;
        }
        out += replace(name, i);
        i = j;
    }
    return out;
}

std::string rewriteBracketNames(std::string_view statement, std::string_view quote) {
    return rewriteBracketNames(statement, quote,
                               [quote](const std::string& name, size_t) { return quoteName(name, quote); });
}

std::string quoteName(std::string_view name, std::string_view quote) {
    std::string out(quote);
    if (quote.empty()) {
        out += name;
        return out;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, quote.size(), quote) == 0) {
            out += quote;
            out += quote;
            i += quote.size() - 1;
        } else {
            out += name[i];
        }
    }
    out += quote;
    return out;
}

}  // namespace tessel::source
