#pragma once

#include <iosfwd>

#include "convert/NameMap.h"

namespace tessel::entry {

// Name-map options for a run without a window: the missing reserved-words notice is written to `stream`
// (standard error by default) and waits for nothing.
TNameMapOptions nameMapOptionsForConsole(std::ostream& stream);
TNameMapOptions nameMapOptionsForConsole();

}  // namespace tessel::entry
