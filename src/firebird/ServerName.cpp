#include "firebird/ServerName.h"

namespace tessel::firebird {

bool isServerName(std::string_view name) {
    // An absolute path is always local: the client library never reads a host out of it.
    if (name.empty() || name.front() == '/') {
        return false;
    }
    size_t colon = std::string_view::npos;
    if (name.front() == '[') {
        // An IPv6 address holds colons of its own; the separator is the first colon after "]".
        size_t close = name.find(']');
        if (close == std::string_view::npos || close + 1 == name.size()) {
            return false;
        }
        colon = name.find(':', close + 1);
    } else {
        colon = name.find(':');
    }
    // "inet://host/path" needs no rule of its own: "inet" stands before the first colon and "//host/path"
    // after it, so it is a server name by the same test.
    return colon != std::string_view::npos && colon != 0 && colon + 1 < name.size();
}

}  // namespace tessel::firebird
