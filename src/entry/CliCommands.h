#pragma once

// tessel-cli: the command-line front end. It parses arguments and prints; the work is the engine's.

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel::cli {

// Exit statuses of tessel-cli (and 128 + a signal's number for a run that a signal stopped).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

std::string usageText();
std::string versionText();

// The whole program: `args` are the arguments after the program's name. Returns the exit status.
int cliMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// "generate SETTINGS OUT [--set KEY=VALUE]...": the settings of a script file, scripts generated afresh,
// saved to OUT. SETTINGS "-" reads standard input, OUT "-" writes standard output.
int generateCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// "tables CONNECTION": the source's tables, one line each: name, type and column count, tab-separated
// ("?" and a message on `err` for a table whose columns cannot be read). CONNECTION "-" reads the connection
// text from `in`, keeping a password off the command line.
int tablesCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// "password --target PATH --user NAME": stores the target password, read from `in` (or, on a terminal, a
// prompt without echo), in the current user's credential store, where script files look it up.
int passwordCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tessel::cli
