#include "entry/CliDocs.h"

#include "core/Strings.h"
#include "entry/CliCommands.h"
#include "entry/CliOptions.h"

namespace tessel::cli {

namespace {

// Text as the man macros take it: backslashes and hyphens escaped, and a line never beginning with a
// control character ("." or "'").
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    std::string guarded;
    bool lineStart = true;
    for (char c : out) {
        if (lineStart && (c == '.' || c == '\'')) {
            guarded += "\\&";
        }
        guarded += c;
        lineStart = c == '\n';
    }
    return guarded;
}

void manParagraphs(std::string& page, std::string_view description) {
    for (const auto& paragraph : split(description, '\n')) {
        if (!paragraph.empty()) {
            page += ".PP\n" + roff(paragraph) + "\n";
        }
    }
}

std::string manOption(const OptionSpec& option) {
    std::string label;
    if (option.shortName) {
        label += "\\fB\\-" + std::string(1, option.shortName) + "\\fR, ";
    }
    label += "\\fB" + roff(option.name) + "\\fR";
    if (option.takesValue()) {
        label += " \\fI" + roff(option.valueName) + "\\fR";
    }
    return ".TP\n" + label + "\n" + roff(option.help) + "\n";
}

// A word list for bash's compgen -W, whose words never hold blanks or quotes here.
std::string words(const std::vector<std::string_view>& list) {
    std::string out;
    for (std::string_view w : list) {
        out += (out.empty() ? "" : " ") + std::string(w);
    }
    return out;
}

std::string optionWords(const CommandSpec& command) {
    std::vector<std::string_view> names;
    for (const auto& o : command.options) {
        names.push_back(o.name);
    }
    names.push_back("--help");
    return words(names);
}

// A text in single quotes for a shell script, a quote inside closed and reopened.
std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The first sentence of a help text, for a completion's description: brackets and colons escaped for zsh.
std::string zshDescription(std::string_view help) {
    const size_t end = help.find(". ");
    std::string sentence(help.substr(0, end == std::string_view::npos ? help.size() : end));
    if (!sentence.empty() && sentence.back() == '.') {
        sentence.pop_back();
    }
    std::string out;
    for (char c : sentence) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

std::string manPage() {
    std::string version = versionText();
    version = trim(version);
    std::string page = ".TH TESSEL\\-CLI 1 \"\" \"" + roff(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\ntessel\\-cli \\- move a database into Firebird from the command line\n";
    page += ".SH SYNOPSIS\n.B tessel\\-cli\n.I COMMAND\n.RI [ ARGUMENTS ]\n";
    for (const auto& command : commandTable()) {
        page += ".br\n.B tessel\\-cli " + roff(command.name) + "\n" + roff(command.synopsis) + "\n";
    }
    page +=
        ".SH DESCRIPTION\n"
        "Moves a database (Access/Jet files, SQL Server, ODBC sources, SQLite, PostgreSQL, MariaDB, folders of "
        "text files) into a Firebird database, or writes one SQL file, with the engine of the Tessel Wizard. A "
        "first migration takes two commands:\n"
        ".PP\n.nf\n.RS\n"
        "tessel\\-cli init \\-\\-access shop.mdb \\-\\-target shop.fdb shop.tessel.sql\n"
        "tessel\\-cli run shop.tessel.sql\n"
        ".RE\n.fi\n"
        ".PP\n"
        "Every command takes \\fB\\-h\\fR or \\fB\\-\\-help\\fR; \\fBtessel\\-cli help\\fR \\fICOMMAND\\fR shows "
        "the same. A value follows its option as the next argument or after \"=\"; an option that takes no "
        "value refuses one. Short options bundle (\\fB\\-qv\\fR), and \\fB\\-\\-\\fR ends the options.\n"
        ".SH COMMANDS\n";
    for (const auto& command : commandTable()) {
        page += ".SS \"" + roff(command.name) + " " + roff(command.synopsis) + "\"\n";
        manParagraphs(page, command.description);
        std::string_view group = "\x01";
        for (const auto& option : command.options) {
            if (option.group != group) {
                group = option.group;
                page += ".PP\n" + roff(group.empty() ? "Options" : group) + ":\n";
            }
            page += manOption(option);
        }
        if (!command.exitStatus.empty()) {
            page += ".PP\nExit status: " + roff(command.exitStatus) + "\n";
        }
    }
    page += ".SH EXIT STATUS\n" + roff(exitStatusText()) +
            "\n"
            ".SH ENVIRONMENT\n"
            ".TP\n.B FIREBIRD_LOCK\n"
            "The folder of the embedded engine's lock files; set it to a folder of your own where the machine's is "
            "not writable for you (a job run by cron too).\n"
            ".TP\n.B HOME\n, \\fBXDG_CONFIG_HOME\\fR\n"
            "Where the credential store lies: $XDG_CONFIG_HOME/tessel, by default ~/.config/tessel.\n"
            ".TP\n.B ISC_USER\n, \\fBISC_PASSWORD\\fR\n"
            "The user and password for a target on a server when the credential store holds none for it.\n"
            ".SH FILES\n"
            ".TP\n.I SCRIPT_errors.txt\n"
            "The error report of a run that failed, beside the script file; a run without errors removes it.\n"
            ".TP\n.I SCRIPT_rejects/\n"
            "The rows that failed, with their reason, ready to be fixed and loaded again.\n"
            ".SH SEE ALSO\n"
            ".BR tessel (1),\n.BR isql\\-fb (1)\n";
    return page;
}

std::string bashCompletion() {
    std::vector<std::string_view> commands;
    for (const auto& command : commandTable()) {
        commands.push_back(command.name);
    }
    std::string script =
        "# bash completion for tessel-cli, made from its command table.\n"
        "_tessel_cli() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    # \"--option=value\": bash splits at \"=\", the option is the word before it.\n"
        "    if [[ $cur == = ]]; then\n"
        "        cur=''\n"
        "    elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then\n"
        "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    fi\n"
        "    COMPREPLY=()\n"
        "    if (( COMP_CWORD == 1 )); then\n"
        "        COMPREPLY=($(compgen -W " +
        shellQuoted(words(commands) + " help --help --version") +
        " -- \"$cur\"))\n"
        "        return 0\n"
        "    fi\n"
        "    case ${COMP_WORDS[1]} in\n"
        "    help)\n"
        "        (( COMP_CWORD == 2 )) && COMPREPLY=($(compgen -W " +
        shellQuoted(words(commands)) +
        " -- \"$cur\"))\n"
        "        ;;\n";
    for (const auto& command : commandTable()) {
        script += "    " + std::string(command.name) + ")\n        case $prev in\n";
        for (const auto& option : command.options) {
            if (!option.takesValue()) {
                continue;
            }
            script += "        " + std::string(option.name) + ")\n            ";
            switch (option.kind) {
                case ValueKind::File:
                    script += "COMPREPLY=($(compgen -f -- \"$cur\"))";
                    break;
                case ValueKind::Folder:
                    script += "COMPREPLY=($(compgen -d -- \"$cur\"))";
                    break;
                case ValueKind::Choice:
                    script += "COMPREPLY=($(compgen -W " + shellQuoted(words(option.choices)) + " -- \"$cur\"))";
                    break;
                default:
                    script += ":";
                    break;
            }
            script += "\n            return 0\n            ;;\n";
        }
        script += "        esac\n";
        script += "        if [[ $cur == -* ]]; then\n            COMPREPLY=($(compgen -W " +
                  shellQuoted(optionWords(command)) + " -- \"$cur\"))\n";
        if (command.operands == OperandKind::Words) {
            script += "        else\n            COMPREPLY=($(compgen -W " + shellQuoted(words(command.operandWords)) +
                      " -- \"$cur\"))\n";
        } else if (command.operands == OperandKind::File) {
            script += "        else\n            COMPREPLY=($(compgen -f -- \"$cur\"))\n";
        }
        script += "        fi\n        ;;\n";
    }
    script +=
        "    esac\n"
        "    return 0\n"
        "}\n"
        "complete -o filenames -F _tessel_cli tessel-cli\n";
    return script;
}

std::string zshCompletion() {
    std::string script =
        "#compdef tessel-cli\n"
        "# zsh completion for tessel-cli, made from its command table.\n"
        "_tessel-cli() {\n"
        "    local -a commands\n"
        "    commands=(\n";
    for (const auto& command : commandTable()) {
        script += "        " + shellQuoted(std::string(command.name) + ":" + zshDescription(command.summary)) + "\n";
    }
    script +=
        "        'help:Show the help of a command'\n"
        "    )\n"
        "    if (( CURRENT == 2 )); then\n"
        "        _describe -t commands 'tessel-cli command' commands\n"
        "        return\n"
        "    fi\n"
        "    local command=$words[2]\n"
        "    shift words\n"
        "    (( CURRENT-- ))\n"
        "    case $command in\n"
        "    help)\n"
        "        _describe -t commands 'tessel-cli command' commands\n"
        "        ;;\n";
    for (const auto& command : commandTable()) {
        script += "    " + std::string(command.name) + ")\n        _arguments -s \\\n";
        for (const auto& option : command.options) {
            std::string spec;
            const std::string description = "[" + zshDescription(option.help) + "]";
            if (option.shortName) {
                spec = "'*'{-" + std::string(1, option.shortName) + "," + std::string(option.name) + "}" +
                       shellQuoted(description);
            } else {
                spec = shellQuoted("*" + std::string(option.name) + description);
            }
            std::string action;
            switch (option.kind) {
                case ValueKind::Flag:
                    break;
                case ValueKind::File:
                    action = ":" + std::string(option.valueName) + ":_files";
                    break;
                case ValueKind::Folder:
                    action = ":" + std::string(option.valueName) + ":_files -/";
                    break;
                case ValueKind::Choice:
                    action = ":" + std::string(option.valueName) + ":(" + words(option.choices) + ")";
                    break;
                default:
                    action = ":" + std::string(option.valueName) + ": ";
                    break;
            }
            script += "            " + spec + (action.empty() ? "" : shellQuoted(action)) + " \\\n";
        }
        script += "            '(- *)'{-h,--help}'[Show the help]' \\\n";
        if (command.operands == OperandKind::Words) {
            script += "            " + shellQuoted("1:action:(" + words(command.operandWords) + ")") + "\n";
        } else if (command.operands == OperandKind::File) {
            script += "            '*:file:_files'\n";
        } else {
            script += "            \n";
        }
        script += "        ;;\n";
    }
    script +=
        "    esac\n"
        "}\n"
        "_tessel-cli \"$@\"\n";
    return script;
}

}  // namespace tessel::cli
