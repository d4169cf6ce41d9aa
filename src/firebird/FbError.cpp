#include "firebird/FbError.h"

#include <ibase.h>

#include <string_view>

namespace tessel::firebird::detail {

static_assert(sizeof(ISC_STATUS) == sizeof(intptr_t), "status vector entries are pointer-sized");

std::string statusText(const intptr_t* status) {
    std::string text;
    const ISC_STATUS* vector = reinterpret_cast<const ISC_STATUS*>(status);
    char line[1024];
    while (fb_interpret(line, sizeof line, &vector) > 0) {
        if (!text.empty()) {
            text += "\r\n";
        }
        text += line;
    }
    return text;
}

void check(const intptr_t* status, const char* action) {
    if (status[0] == 1 && status[1] != 0) {
        std::string message = statusText(status);
        if (action != nullptr && *action != '\0') {
            message = std::string(action) + ":\r\n" + message;
        }
        const auto* vector = reinterpret_cast<const ISC_STATUS*>(status);
        throw FbError(message, static_cast<int>(isc_sqlcode(vector)), status[1]);
    }
}

void check(const intptr_t* status, const std::string& action) {
    check(status, action.c_str());
}

}  // namespace tessel::firebird::detail
