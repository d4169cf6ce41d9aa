/*
 * Reads a command's arguments by its CommandSpec and builds the help texts from the same table.
 * parseArguments walks the words once: operands go aside, and long and short options are looked up
 * by findLong and findShort, which both know the built-in --help besides the command's own
 * options. Each value passes checkedValue before give records it in ParsedArguments in
 * command-line order, so value() yields the last one given and values() all of them. An unknown
 * option ends in a UsageError that suggests the name closestWord finds. commandHelpText and
 * generalHelpText lay out options and summaries with wrapText at kHelpWidth, with option help
 * starting at kOptionColumn.
 */
#include "entry/CliOptions.h"

#include <algorithm>
#include <charconv>

#include "core/Strings.h"
#include "entry/CliSupport.h"

namespace tessel::cli {

namespace {

// The right edge every help line is wrapped to.
constexpr size_t kHelpWidth = 100;
// The column where an option's help text starts, after its label and at least two blanks.
constexpr size_t kOptionColumn = 24;

// Kept out of every command's table and checked first by findLong and findShort, so no option of a
// command can shadow -h or --help; give turns it into parsed.help instead of a stored option.
const OptionSpec kHelpOption{.name = "--help", .shortName = 'h', .help = "Show this help."};

// A text as a message quotes it: control characters cannot reach the terminal raw.
std::string inQuotes(std::string_view text) {
    return "\"" + terminalText(std::string(text)) + "\"";
}

// The candidates for a suggestion are the long names only, with --help last; short letters are
// never suggested.
std::vector<std::string_view> optionNames(const CommandSpec& command) {
    std::vector<std::string_view> names;
    for (const auto& o : command.options) {
        names.push_back(o.name);
    }
    names.push_back(kHelpOption.name);
    return names;
}

const OptionSpec* findLong(const CommandSpec& command, std::string_view name) {
    if (name == kHelpOption.name) {
        return &kHelpOption;
    }
    for (const auto& o : command.options) {
        if (o.name == name) {
            return &o;
        }
    }
    return nullptr;
}

const OptionSpec* findShort(const CommandSpec& command, char letter) {
    if (letter == kHelpOption.shortName) {
        return &kHelpOption;
    }
    for (const auto& o : command.options) {
        // An option with no short name (0) is never matched.
        if (o.shortName != 0 && o.shortName == letter) {
            return &o;
        }
    }
    return nullptr;
}

[[noreturn]] void unknownOption(const CommandSpec& command, std::string_view given) {
    // The "did you mean" part is added only when closestWord finds a candidate close enough;
    // otherwise the message just quotes the unknown word.
    std::string message = "unknown option " + inQuotes(given);
    if (const std::string_view closest = closestWord(given, optionNames(command)); !closest.empty()) {
        message += "; did you mean " + std::string(closest) + "?";
    }
    throw UsageError(message);
}

// A value checked against its option's kind.
std::string checkedValue(const OptionSpec& option, std::string value) {
    // A choice is compared exactly, so case matters: "Lines" is refused where "lines" is a choice.
    if (option.kind == ValueKind::Choice &&
        std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
        std::string list;
        for (size_t i = 0; i < option.choices.size(); ++i) {
            // Joins the choices as a sentence: for {a, b, c}, i=0 adds "a", i=1 adds ", b", i=2
            // adds " or c", giving "a, b or c"; two choices give "a or b".
            list += (i == 0 ? "" : i + 1 == option.choices.size() ? " or " : ", ") + std::string(option.choices[i]);
        }
        throw UsageError(std::string(option.name) + " takes " + list + ", not " + inQuotes(value));
    }
    if (option.kind == ValueKind::Integer) {
        int64_t number = 0;
        // from_chars accepts a leading minus but no plus sign or blanks; the end check refuses
        // trailing text such as "4x", ec catches numbers too large for int64_t, and the range is
        // inclusive at both ends.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < option.minimum ||
            number > option.maximum) {
            throw UsageError(std::string(option.name) + " takes a whole number from " + std::to_string(option.minimum) +
                             " to " + std::to_string(option.maximum) + ", not " + inQuotes(value));
        }
    }
    return value;
}

void give(ParsedArguments& parsed, const OptionSpec& option, std::string value) {
    if (&option == &kHelpOption) {
        parsed.help = true;
        return;
    }
    // The value is checked before it is stored, so a ParsedArguments never holds an out-of-range
    // integer or an unknown choice.
    parsed.options.push_back({&option, checkedValue(option, std::move(value))});
}

}  // namespace

bool ParsedArguments::has(std::string_view name) const {
    // True when the option was given at least once, flag or not.
    return std::any_of(options.begin(), options.end(), [name](const GivenOption& g) { return g.name() == name; });
}

std::optional<std::string> ParsedArguments::value(std::string_view name) const {
    // Later occurrences overwrite earlier ones, so "--errors a --errors b" yields "b".
    std::optional<std::string> last;
    for (const auto& g : options) {
        if (g.name() == name) {
            last = g.value;
        }
    }
    return last;
}

std::vector<std::string> ParsedArguments::values(std::string_view name) const {
    // Every value of a repeatable option such as --set, in the order given.
    std::vector<std::string> all;
    for (const auto& g : options) {
        if (g.name() == name) {
            all.push_back(g.value);
        }
    }
    return all;
}

ParsedArguments parseArguments(const CommandSpec& command, const std::vector<std::string>& args) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", and for a lone "-" or any word not starting with '-', the word is an
        // operand; "-5" is still read as short options.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Takes the following word as the value whatever it looks like, so "--errors --quiet"
        // names a file "--quiet"; advancing i keeps the outer loop from reading it again.
        const auto nextValue = [&](std::string_view name) {
            if (i + 1 >= args.size()) {
                throw UsageError(std::string(name) + " needs a value");
            }
            return args[++i];
        };
        if (arg.starts_with("--")) {
            // The name is the text before the first '=', or the whole word when there is none
            // (substr up to npos): "--jobs=4" gives "--jobs" and "4", while "--errors=" gives an
            // empty value.
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            const OptionSpec* option = findLong(command, name);
            if (!option) {
                unknownOption(command, name);
            }
            if (!option->takesValue()) {
                if (equals != std::string::npos) {
                    throw UsageError(std::string(option->name) + " is a flag and takes no value (" + inQuotes(arg) +
                                     "): give " + std::string(option->name) + " alone, or leave it out");
                }
                // A flag is stored with an empty value.
                give(parsed, *option, {});
            } else {
                give(parsed, *option, equals != std::string::npos ? arg.substr(equals + 1) : nextValue(name));
            }
            continue;
        }
        // One or more short options: "-q", "-qv"; a short option that takes a value takes the rest of the
        // word or the next argument.
        for (size_t j = 1; j < arg.size(); ++j) {
            const OptionSpec* option = findShort(command, arg[j]);
            if (!option) {
                // The message names the whole word when its first letter is unknown ("-zq") and
                // only the letter when a later one is ("-qz" reports "-z"), and closestWord
                // compares that text.
                unknownOption(command, j == 1 ? std::string_view(arg) : std::string("-") + arg[j]);
            }
            if (option->takesValue()) {
                // A short option taking a value ends the word: "-j4" gives "4", "-qj" takes the
                // next argument, and the break stops reading letters.
                give(parsed, *option, j + 1 < arg.size() ? arg.substr(j + 1) : nextValue(std::string("-") + arg[j]));
                break;
            }
            give(parsed, *option, {});
        }
    }
    return parsed;
}

std::string_view closestWord(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::string_view best;
    // A candidate must be within max(2, length/3) edits: for the 9-character "--replcae", that is
    // 3 edits.
    size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
    for (std::string_view c : candidates) {
        const size_t d = editDistanceIgnoreCase(word, c);
        // A word that is the start of a candidate ("--repl") is as good as a typing error.
        const bool prefix = word.size() >= 4 && c.size() > word.size() && c.substr(0, word.size()) == word;
        // A prefix of at least 4 characters counts as at most 1 edit, so "--repl" finds
        // "--replace"; the strict < keeps the first of equal candidates.
        const size_t distance = prefix ? std::min<size_t>(d, 1) : d;
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

std::string wrapText(std::string_view text, size_t width, size_t indent, size_t startColumn) {
    // Splits on single blanks and drops empty words, so runs of blanks shrink to one; a word wider
    // than the line goes on its own line unbroken, and the first word never breaks whatever
    // startColumn is.
    std::string out;
    size_t column = startColumn;
    bool first = true;
    for (const auto& word : split(text, ' ')) {
        if (word.empty()) {
            continue;
        }
        // The word would end past width counting its blank: with width 100 and column 95, a
        // 5-letter word needs 101 and moves to a new line at column indent.
        if (!first && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    return out;
}

std::string optionLabel(const OptionSpec& option) {
    // Gives "-q, --quiet" with a short name, or "--errors FILE" for a value-taking option without
    // one.
    std::string label = option.shortName ? std::string("-") + option.shortName + ", " : std::string();
    label += std::string(option.name);
    if (option.takesValue()) {
        label += " " + std::string(option.valueName);
    }
    return label;
}

std::string_view exitStatusText() {
    return "0 on success, 1 when the command failed, 2 for wrong arguments, 130 or 143 for a run stopped by "
           "Ctrl-C or SIGTERM.";
}

namespace {

std::string paragraphs(std::string_view description) {
    std::string out;
    for (const auto& paragraph : split(description, '\n')) {
        // Each line of the description is wrapped on its own at column 0; an empty line stays a
        // blank line between paragraphs.
        out += paragraph.empty() ? "\n" : wrapText(paragraph, kHelpWidth, 0, 0) + "\n";
    }
    return out;
}

std::string optionLine(const OptionSpec& option) {
    std::string line = "  " + optionLabel(option);
    // "  --errors FILE" is 15 characters and gets 9 blanks to reach column 24; a label that would
    // leave fewer than two blanks puts its help on the next line, starting at column 24.
    if (line.size() + 2 > kOptionColumn) {
        line += "\n" + std::string(kOptionColumn, ' ');
    } else {
        line.append(kOptionColumn - line.size(), ' ');
    }
    return line + wrapText(option.help, kHelpWidth, kOptionColumn, kOptionColumn) + "\n";
}

}  // namespace

std::string commandHelpText(const CommandSpec& command) {
    std::string text = "Usage: tessel-cli " + std::string(command.name) + " " + std::string(command.synopsis) + "\n\n";
    text += paragraphs(command.description);
    // Starts as a text unlike any empty group, so the first option always prints a heading
    // ("Options" for an empty group); a heading is printed again each time the group differs from
    // the option before, so a group's options need to be adjacent in the table to share one
    // heading.
    std::string_view group = "\x01";
    for (const auto& option : command.options) {
        if (option.group != group) {
            group = option.group;
            text += "\n" + std::string(group.empty() ? "Options" : group) + ":\n";
        }
        text += optionLine(option);
    }
    text += optionLine(kHelpOption);
    text += "\nExit status: " +
            wrapText(command.exitStatus.empty() ? exitStatusText() : command.exitStatus, kHelpWidth, 0, 13) + "\n";
    return text;
}

std::string generalHelpText() {
    std::string text =
        "Usage: tessel-cli COMMAND [ARGUMENTS]\n"
        "\n"
        "Moves a database into Firebird from the command line, with the engine of the Tessel Wizard.\n"
        "A first migration takes two commands:\n"
        "  tessel-cli init --access shop.mdb --target shop.fdb shop.tessel.sql\n"
        "  tessel-cli run shop.tessel.sql\n"
        "\n"
        "Commands (\"tessel-cli help COMMAND\" or \"tessel-cli COMMAND --help\" tells more):\n";
    for (const auto& command : commandTable()) {
        const std::string head = "  " + std::string(command.name) + " " + std::string(command.synopsis);
        // Each command takes two lines: "  NAME SYNOPSIS", then its summary indented by 8 blanks
        // and wrapped at that indent.
        text += head + "\n" + std::string(8, ' ') + wrapText(command.summary, kHelpWidth, 8, 8) + "\n";
    }
    text +=
        "\n"
        "Options:\n"
        "  -h, --help             Show this help.\n"
        "  --version              Show the version.\n"
        "\n"
        "Exit status: " +
        wrapText(exitStatusText(), kHelpWidth, 0, 13) + "\n";
    return text;
}

}  // namespace tessel::cli
