#include "convert/ScriptFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

#include "core/CommaList.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/SqlText.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "secrets/PasswordProtection.h"

namespace tessel {

namespace {

constexpr std::string_view kStartMarker = "/* WIZARD INFORMATION STARTS HERE";
constexpr std::string_view kStopMarker = "WIZARD INFORMATION STOPS HERE */";
// What the reader takes for space around a section's text.
constexpr const char* kBlanks = " \t";

constexpr std::array<std::string_view, 3> kMapMethodNames = {"mmUnderscores", "mmRemoveWhiteSpace", "mmUseQuoted"};
constexpr std::array<std::string_view, 2> kOutputTypeNames = {"otIB", "otText"};

std::string booleanText(bool value) {
    return value ? "True" : "False";
}

// A value as an error message shows it: control characters (an escape sequence from a hostile file) as \xNN.
std::string shown(std::string_view value) {
    std::string text;
    for (char c : value) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text.append("\\x").append(1, kHex[(c >> 4) & 15]).append(1, kHex[c & 15]);
        } else {
            text += c;
        }
    }
    return text;
}

// Only the two words the writer uses: a value like "yes" or "1" would otherwise read as False unnoticed.
// Earlier builds had no message for this, so there is no classic text.
bool booleanFromText(std::string_view key, std::string_view text) {
    if (equalsIgnoreCase(text, "True")) {
        return true;
    }
    if (equalsIgnoreCase(text, "False")) {
        return false;
    }
    throw ESettingsError(Format("%s: '%s' is not one of True, False", key, shown(text)), "");
}

template <size_t N>
[[noreturn]] void failInvalidElement(std::string_view key, std::string_view name,
                                     const std::array<std::string_view, N>& allowed) {
    std::string list;
    for (auto member : allowed) {
        list.append(list.empty() ? "" : ", ").append(member);
    }
    throw ESettingsError(Format("%s: '%s' is not one of %s", key, shown(name), list),
                         Format("Invalid property element: %s", name));
}

std::string localMoment() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

using Store = secrets::CredentialStore;

// One line of the settings block: its key and how its value is written and read.
struct Setting {
    std::string_view key;
    std::string (*write)(const TConvertInfo& info, const Store& store);
    void (*read)(TConvertInfo& info, const std::string& value, const Store& store);
    // A boolean setting is read by applySetting, which names the key when the value is neither True nor False.
    bool TConvertInfo::*flag = nullptr;
    // A setting written only when it is True (or, without a flag, when it writes a value): absent reads as its
    // default, so the files of every other migration stay as they were.
    bool onlyWhenSet = false;
};

template <bool TConvertInfo::*member>
constexpr Setting booleanSetting(std::string_view key) {
    return {key, [](const TConvertInfo& info, const Store&) { return booleanText(info.*member); }, nullptr, member};
}

template <std::string TConvertInfo::*member>
constexpr Setting textSetting(std::string_view key) {
    return {key, [](const TConvertInfo& info, const Store&) { return info.*member; },
            [](TConvertInfo& info, const std::string& value, const Store&) { info.*member = value; }};
}

template <std::vector<std::string> TConvertInfo::*member>
constexpr Setting listSetting(std::string_view key) {
    return {key, [](const TConvertInfo& info, const Store&) { return toCommaText(info.*member); },
            [](TConvertInfo& info, const std::string& value, const Store&) { info.*member = fromCommaText(value); }};
}

constexpr std::string_view kPasswordKey = "IBPassword";

// The block in the order it is written.
const std::array<Setting, 24> kSettings = {
    Setting{"AllowEmptySource",
            [](const TConvertInfo& info, const Store&) { return booleanText(info.AllowEmptySource); }, nullptr,
            &TConvertInfo::AllowEmptySource, true},
    booleanSetting<&TConvertInfo::CreateDatabase>("CreateDatabase"),
    booleanSetting<&TConvertInfo::CreateGUIDDomain>("CreateGUIDDomain"),
    textSetting<&TConvertInfo::CharSet>("CharSet"),
    listSetting<&TConvertInfo::DefaultValues>("DefaultValues"),
    booleanSetting<&TConvertInfo::DeleteExisting>("DeleteExisting"),
    booleanSetting<&TConvertInfo::ExtendedMapping>("ExtendedMapping"),
    textSetting<&TConvertInfo::IBFileName>("IBFileName"),
    // The password is kept in the credential store; an older file's value reads as it stands.
    Setting{kPasswordKey, [](const TConvertInfo&, const Store&) { return std::string(); },
            [](TConvertInfo& info, const std::string& value, const Store&) { info.IBPassword = value; }},
    textSetting<&TConvertInfo::IBUserName>("IBUserName"),
    booleanSetting<&TConvertInfo::InterruptOnErrors>("InterruptOnErrors"),
    Setting{"NameMap", [](const TConvertInfo& info, const Store&) { return info.NameMap().SaveToText(); },
            [](TConvertInfo& info, const std::string& value, const Store&) { info.NameMap().LoadFromText(value); }},
    Setting{"MapMethods", [](const TConvertInfo& info, const Store&) { return MapMethodsToText(info.MapMethods); },
            [](TConvertInfo& info, const std::string& value, const Store&) {
                info.MapMethods = MapMethodsFromText(value);
            }},
    booleanSetting<&TConvertInfo::MigrateAutoNumber>("MigrateAutoNumber"),
    textSetting<&TConvertInfo::OutputFileName>("OutputFileName"),
    Setting{"OutputType", [](const TConvertInfo& info, const Store&) { return OutputTypeToText(info.OutputType); },
            [](TConvertInfo& info, const std::string& value, const Store&) {
                info.OutputType = OutputTypeFromText(value);
            }},
    // Written only when it is not 1, so that the files of a sequential run stay as they were.
    Setting{"ParallelTables",
            [](const TConvertInfo& info, const Store&) {
                return info.ParallelTables == 1 ? std::string() : std::to_string(info.ParallelTables);
            },
            [](TConvertInfo& info, const std::string& value, const Store&) {
                info.ParallelTables = ParseParallelTables(value, "ParallelTables");
            },
            nullptr, true},
    listSetting<&TConvertInfo::RestrictToTables>("RestrictToTables"),
    listSetting<&TConvertInfo::Libraries>("Libraries"),
    booleanSetting<&TConvertInfo::SkipMetadata>("SkipMetadata"),
    booleanSetting<&TConvertInfo::SkipTriggers>("SkipTriggers"),
    // The lines of the connection text as a comma list, its password sealed; read back with a line end
    // after every line.
    Setting{"SourceConnectionString",
            [](const TConvertInfo& info, const Store& store) {
                return toCommaText(splitLines(secrets::protectConnectionText(info.SourceConnectionString, store)));
            },
            [](TConvertInfo& info, const std::string& value, const Store& store) {
                std::string text;
                for (const auto& item : fromCommaText(value)) {
                    text.append(item).append("\r\n");
                }
                info.SourceConnectionString = secrets::unprotectConnectionText(text, store);
            }},
    booleanSetting<&TConvertInfo::UseDialect3>("UseDialect3"),
    booleanSetting<&TConvertInfo::UseExisting>("UseExisting"),
};

// The setting a block line names, and where its value starts. The key is everything before the first "="
// and must be one of the block's keys exactly: a longer key or another separator names no setting, so a
// file written by hand or by another program cannot slip a value into a setting it does not spell out.
struct NamedSetting {
    const Setting* setting;
    size_t valueStart;
};

NamedSetting findSetting(const std::string& line) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        throw ESettingsError(line.empty() ? std::string("an empty line inside the settings block")
                                          : Format("\"%s\" is not Key=value", shown(line)),
                             Format("Unknown wizard marker in line:\r\n%s", line));
    }
    const std::string_view key = std::string_view(line).substr(0, equals);
    auto setting = std::find_if(kSettings.begin(), kSettings.end(), [&](const Setting& s) { return s.key == key; });
    if (setting == kSettings.end()) {
        const std::string_view closest = ClosestSettingKey(trim(key));
        throw ESettingsError(
            Format("unknown setting \"%s\"%s", shown(key),
                   closest.empty() ? std::string() : Format("; did you mean %s?", std::string(closest))),
            Format("Unknown wizard marker in line:\r\n%s", line));
    }
    return {&*setting, equals + 1};
}

void applySetting(TConvertInfo& info, const NamedSetting& named, const std::string& line, const Store& store) {
    const Setting& setting = *named.setting;
    const std::string value = line.substr(named.valueStart);
    if (setting.flag != nullptr) {
        info.*(setting.flag) = booleanFromText(setting.key, value);
    } else {
        setting.read(info, value, store);
    }
}

// The tag a header line carries: the line without its first two and last two characters, trimmed; a tag
// that starts with a double quote is a quoted comma item.
std::string headerTag(std::string_view line) {
    auto chars = utf8Chars(line);
    if (chars.size() <= 4) {
        return {};
    }
    const char* begin = chars[2].data();
    const char* end = chars[chars.size() - 2].data();
    std::string tag = trim(std::string_view(begin, static_cast<size_t>(end - begin)));
    if (tag.starts_with('"')) {
        size_t pos = 0;
        return readQuotedItem(tag, pos);
    }
    return tag;
}

bool isHeaderLine(std::string_view line) {
    return line.find("/*") != std::string_view::npos && line.find("*/") != std::string_view::npos &&
           line.find(':') != std::string_view::npos;
}

// Reads the sections that follow the settings block and appends them to the script list.
void readSections(TConvertInfo& info, std::vector<std::string>::const_iterator line,
                  std::vector<std::string>::const_iterator end) {
    std::string tag;
    std::vector<std::string> section;
    bool haveSection = false;
    // A section ends only after its closing ";": a header-shaped line inside a literal or a comment of the
    // statement, or before its ";", is part of the statement.
    auto sectionClosed = [&] {
        auto last = std::find_if(section.rbegin(), section.rend(), [](const std::string& l) {
            return l.find_first_not_of(kBlanks) != std::string::npos;
        });
        if (last == section.rend() || (*last)[last->find_last_not_of(kBlanks)] != ';') {
            return false;  // the cheap test first: most header-shaped lines inside a statement end here
        }
        return sqlTail(join(section, "\n")).lastCode == ';';
    };
    auto closeSection = [&] {
        StripClosingSemicolon(section);
        info.AddScript(tag, std::move(section));
        section.clear();
        haveSection = false;
        tag.clear();
    };
    while (line != end) {
        if (tag.empty()) {
            tag = headerTag(*line++);
            continue;
        }
        if (isHeaderLine(*line) && sectionClosed()) {
            closeSection();  // the same line is read again as the next header
            continue;
        }
        section.push_back(*line++);
        haveSection = true;
    }
    if (haveSection) {
        closeSection();
    }
}

}  // namespace

ESettingsError::ESettingsError(const std::string& detail, std::string classic, const std::string& file, size_t line)
    : Exception(file.empty() ? detail : (line == 0 ? file : Format("%s, line %d", file, line)) + ": " + detail),
      m_detail(detail),
      m_classic(std::move(classic)) {}

std::vector<std::string_view> SettingKeys() {
    std::vector<std::string_view> keys;
    for (const Setting& setting : kSettings) {
        keys.push_back(setting.key);
    }
    return keys;
}

std::string_view ClosestSettingKey(std::string_view key) {
    return closestWord(key, SettingKeys());
}

std::string HeaderLine(const std::string& tag) {
    const bool plain = !holdsLineBreaker(tag) && !tag.starts_with('"') && trim(tag) == tag;
    return "/* " + (plain ? tag : toQuotedItem(tag)) + " */";
}

std::string MapMethodsToText(TMapMethods methods) {
    std::string text = "[";
    for (size_t m = 0; m < kMapMethodNames.size(); ++m) {
        if (methods.contains(static_cast<TMapMethod>(m))) {
            if (text.size() > 1) {
                text += ',';
            }
            text += kMapMethodNames[m];
        }
    }
    return text + "]";
}

TMapMethods MapMethodsFromText(std::string_view text) {
    if (text.starts_with('[')) {
        text.remove_prefix(1);
    }
    if (text.ends_with(']')) {
        text.remove_suffix(1);
    }
    TMapMethods methods;
    auto isSeparator = [](char c) { return c == ',' || static_cast<unsigned char>(c) <= 32; };
    size_t pos = 0;
    while (pos < text.size()) {
        if (isSeparator(text[pos])) {
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        std::string_view name = text.substr(pos, end - pos);
        size_t m = 0;
        while (m < kMapMethodNames.size() && !equalsIgnoreCase(name, kMapMethodNames[m])) {
            ++m;
        }
        if (m == kMapMethodNames.size()) {
            failInvalidElement("MapMethods", name, kMapMethodNames);
        }
        methods.include(static_cast<TMapMethod>(m));
        pos = end;
    }
    return methods;
}

std::string OutputTypeToText(TOutputType type) {
    return std::string(kOutputTypeNames.at(type));
}

TOutputType OutputTypeFromText(std::string_view text) {
    for (size_t t = 0; t < kOutputTypeNames.size(); ++t) {
        if (equalsIgnoreCase(text, kOutputTypeNames[t])) {
            return static_cast<TOutputType>(t);
        }
    }
    failInvalidElement("OutputType", text, kOutputTypeNames);
}

void StripClosingSemicolon(std::vector<std::string>& lines) {
    // Only blanks and tabs count as space around the section: another control character is part of the
    // statement text and stays where it is.
    auto isBlankLine = [](const std::string& line) { return line.find_first_not_of(kBlanks) == std::string::npos; };
    auto last = std::find_if_not(lines.rbegin(), lines.rend(), isBlankLine);
    if (last == lines.rend()) {
        return;
    }
    std::string& closing = *last;
    const size_t end = closing.find_last_not_of(kBlanks);
    if (closing[end] != ';') {
        return;
    }
    closing.erase(end);
    const size_t kept = lines.rend() - last - (closing.find_first_not_of(kBlanks) == std::string::npos ? 1 : 0);
    lines.resize(kept);
    auto first = std::find_if_not(lines.begin(), lines.end(), isBlankLine);
    lines.erase(lines.begin(), first);
    if (!lines.empty()) {
        lines.front().erase(0, lines.front().find_first_not_of(kBlanks));
    }
}

void ApplySettingLine(TConvertInfo& info, const std::string& line, const secrets::CredentialStore& store) {
    applySetting(info, findSetting(line), line, store);
}

void ApplySettingLine(TConvertInfo& info, const std::string& line) {
    ApplySettingLine(info, line, secrets::CredentialStore::forCurrentUser());
}

void SaveScriptFile(const TConvertInfo& info, const std::filesystem::path& fileName, secrets::CredentialStore& store) {
    // The password goes to the store first: a failure there leaves no file without it.
    if (!info.IBPassword.empty()) {
        store.store(info.IBFileName, info.IBUserName, info.IBPassword);
    }
    std::vector<std::string> lines = {
        "/* Tessel Wizard Script */",
        "/* Generation moment: " + localMoment() + " */",
        "/* The following section allows the wizard to",
        " *  reload all the migration information later on.",
        " *  Do not modify by hand, unless you *know* what",
        " *  doing. */",
        std::string(kStartMarker),
    };
    for (const Setting& setting : kSettings) {
        std::string value = setting.onlyWhenSet && setting.flag != nullptr && !(info.*(setting.flag))
                                ? std::string()
                                : setting.write(info, store);
        if (setting.onlyWhenSet && value.empty()) {
            continue;
        }
        // Lists are encoded so that they never do; a text written as it stands may not end its line or the
        // comment around the block early.
        if (holdsLineBreaker(value)) {
            throw Exception(
                Format("%s: a value may not hold line breaks, control characters or */", std::string(setting.key)));
        }
        lines.push_back(std::string(setting.key) + "=" + value);
    }
    lines.emplace_back(kStopMarker);
    for (const auto& script : info.Scripts()) {
        for (size_t i = 0; i < script.lines.size(); ++i) {
            if (script.lines[i].find('\0') != std::string::npos) {
                // The reader refuses such a file: better not to write it.
                throw Exception(Format("Script %s, line %d: a NUL byte cannot be saved in a script file",
                                       shown(script.tag), i + 1));
            }
        }
        lines.emplace_back();
        lines.push_back(HeaderLine(script.tag));
        lines.insert(lines.end(), script.lines.begin(), script.lines.end());
        lines.emplace_back(";");
    }
    writeLines(fileName, lines);
}

void LoadScriptFile(TConvertInfo& info, const std::filesystem::path& fileName, const secrets::CredentialStore& store) {
    const std::vector<std::string> lines = readLines(fileName);
    auto line = std::find(lines.begin(), lines.end(), kStartMarker);
    if (line == lines.end()) {
        throw ESettingsError(Format("no settings block: no line reads \"%s\"", std::string(kStartMarker)),
                             "No wizard start marker found", fileName.string());
    }
    auto lineNumber = [&](std::vector<std::string>::const_iterator at) {
        return static_cast<size_t>(at - lines.begin()) + 1;
    };
    // A NUL byte ends a statement early where it is executed and reads as a blank where a section is cut
    // out of the file: nothing from the block on may hold one.
    for (auto at = line; at != lines.end(); ++at) {
        if (at->find('\0') != std::string::npos) {
            throw ESettingsError("the line holds a NUL byte; a script file is text", "", fileName.string(),
                                 lineNumber(at));
        }
    }
    std::array<size_t, kSettings.size()> firstLine{};  // where each setting was met, 0: not yet
    bool passwordLineEmpty = false;
    for (++line; line != lines.end() && *line != kStopMarker; ++line) {
        try {
            const NamedSetting named = findSetting(*line);
            const Setting& setting = *named.setting;
            size_t& first = firstLine[static_cast<size_t>(&setting - kSettings.data())];
            if (first != 0) {
                // Which of two values was meant cannot be known; taking either would be a guess.
                throw ESettingsError(
                    Format("%s is set a second time (first on line %d)", std::string(setting.key), first), "");
            }
            first = lineNumber(line);
            applySetting(info, named, *line, store);
            if (setting.key == kPasswordKey) {
                passwordLineEmpty = info.IBPassword.empty();
            }
        } catch (const ESettingsError& e) {
            throw e.at(fileName.string(), lineNumber(line));
        }
    }
    if (line != lines.end()) {
        ++line;
    }
    if (passwordLineEmpty) {
        info.IBPassword = store.lookup(info.IBFileName, info.IBUserName).value_or(std::string());
    }
    readSections(info, line, lines.end());
}

void TConvertInfo::SaveScriptFile(const std::string& fileName) const {
    auto store = secrets::CredentialStore::forCurrentUser();
    tessel::SaveScriptFile(*this, fileName, store);
}

void TConvertInfo::LoadScriptFile(const std::string& fileName) {
    tessel::LoadScriptFile(*this, fileName, secrets::CredentialStore::forCurrentUser());
}

}  // namespace tessel
