/*
 * Fills a printf-like pattern with arguments that are already text.
 */
#include "core/Format.h"

#include "core/Exception.h"

namespace tessel::detail {

// Both %s and %d take the next argument as it is, and %% writes one percent sign. A trailing %,
// any other letter or running out of arguments throws an Exception; arguments left over are
// ignored.
std::string formatArgs(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 >= format.size()) {
            throw Exception("Format '" + std::string(format) + "' invalid or incompatible with argument");
        }
        char spec = format[++i];
        if (spec == '%') {
            out += '%';
        } else if ((spec == 's' || spec == 'd') && next < args.size()) {
            out += args[next++];
        } else {
            throw Exception("Format '" + std::string(format) + "' invalid or incompatible with argument");
        }
    }
    return out;
}

}  // namespace tessel::detail
