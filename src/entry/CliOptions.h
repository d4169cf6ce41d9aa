#pragma once

// The command table of tessel-cli: every command with its operands and options, declared once. The parser,
// each command's --help, the suggestions for a mistyped option, the man page and the shell completions are
// all read from it, so that none of them can tell of an option another does not know.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::cli {

// What an option's value is; a flag takes none.
enum class ValueKind {
    Flag,
    Text,     // any text
    File,     // a file name (completed as one)
    Folder,   // a folder name
    Choice,   // one of OptionSpec::choices
    Integer,  // a whole number in [minimum, maximum]
};

struct OptionSpec {
    std::string_view name = {};  // "--replace"
    char shortName = 0;          // 'q' for -q, 0 for none
    ValueKind kind = ValueKind::Flag;
    std::string_view valueName = {};  // "FILE", shown in the help
    std::string_view help = {};
    std::vector<std::string_view> choices = {};
    int64_t minimum = 0;
    int64_t maximum = 0;
    std::string_view group = {};  // a heading of the help ("Source (one of)"), empty for "Options"

    bool takesValue() const { return kind != ValueKind::Flag; }
};

// What a command's operands are, for the completions.
enum class OperandKind { None, File, Words };

struct CommandSpec {
    std::string_view name = {};
    std::string_view synopsis = {};  // after "tessel-cli NAME "
    std::string_view summary = {};   // one sentence for the list of commands
    // Paragraphs separated by blank lines; a line that begins with two blanks is kept as it is (an example).
    std::string_view description = {};
    std::vector<OptionSpec> options = {};
    OperandKind operands = OperandKind::File;
    std::vector<std::string_view> operandWords = {};  // for OperandKind::Words
    std::string_view exitStatus = {};
};

// Every command, in the order the help lists them.
const std::vector<CommandSpec>& commandTable();
// The command of that name, or nullptr.
const CommandSpec* findCommand(std::string_view name);

// One option as given on the command line, in the order given.
struct GivenOption {
    const OptionSpec* option;
    std::string value;  // empty for a flag
    std::string_view name() const { return option->name; }
};

struct ParsedArguments {
    std::vector<GivenOption> options;
    std::vector<std::string> operands;
    bool help = false;  // -h or --help was given

    bool has(std::string_view name) const;
    // The value given last, when the option was given.
    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
};

// Reads a command's arguments by its table. "--name=value" and "--name value" give a value; a flag refuses
// one ("--replace=no" is an error, never the flag); short options bundle ("-qv"); "--" ends the options; "-"
// is an operand. A choice and an integer are checked here. An unknown option fails with the closest known
// one. Failures are UsageError.
ParsedArguments parseArguments(const CommandSpec& command, const std::vector<std::string>& args);

// The candidate closest to `word` when it is close enough to be a typing error, else "".
std::string_view closestWord(std::string_view word, const std::vector<std::string_view>& candidates);

// The general help, and a command's own.
std::string generalHelpText();
std::string commandHelpText(const CommandSpec& command);

// The exit statuses, as every help and the man page tell them.
std::string_view exitStatusText();

// "--name VALUE" or "-q, --quiet" as the help and the man page show an option.
std::string optionLabel(const OptionSpec& option);
// Text wrapped to `width` columns, its first line starting at `startColumn`, every further line indented by
// `indent` blanks.
std::string wrapText(std::string_view text, size_t width, size_t indent, size_t startColumn);

}  // namespace tessel::cli
