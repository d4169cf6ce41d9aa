#pragma once

// The documents made from the command table at build time: the manual page and the bash and zsh completions.
// None holds an option of its own: each is written from commandTable().

#include <string>

namespace tessel::cli {

// tessel-cli.1 in the man macros.
std::string manPage();
// A bash completion script: defines _tessel_cli and registers it for tessel-cli.
std::string bashCompletion();
// A zsh completion script (#compdef tessel-cli): file _tessel-cli.
std::string zshCompletion();

}  // namespace tessel::cli
