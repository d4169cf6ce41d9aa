// tessel-cli: the command-line front end for scripted migrations.
#include <iostream>
#include <string>
#include <vector>

#include "entry/CliCommands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tessel::cli::cliMain(args, std::cin, std::cout, std::cerr);
}
