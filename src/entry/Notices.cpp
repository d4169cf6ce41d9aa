#include "entry/Notices.h"

#include <iostream>

#include "core/Strings.h"

namespace tessel::entry {

TNameMapOptions nameMapOptionsForConsole(std::ostream& stream) {
    TNameMapOptions options;
    options.onNotice = [&stream](const std::string& text) { stream << replaceAll(text, "\r\n", "\n") << std::endl; };
    return options;
}

TNameMapOptions nameMapOptionsForConsole() {
    return nameMapOptionsForConsole(std::cerr);
}

}  // namespace tessel::entry
