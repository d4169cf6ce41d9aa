#include "entry/CliRun.h"

#include <iostream>

namespace tessel::cli {

// Placeholder until the migration engine lands.
int runCommand(const std::vector<std::string>&) {
    std::cerr << "tessel-cli run: execution is not available in this build\n";
    return 2;
}

}  // namespace tessel::cli
