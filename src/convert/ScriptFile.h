#pragma once

// The script file: a comment header, the settings block between the wizard markers, and every script of
// the script list under its section tag. Passwords never go into the file in the clear: the target
// password is kept in the credential store, a source password is sealed inside the connection text.

#include <filesystem>
#include <string>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "secrets/CredentialStore.h"

namespace tessel {

// A settings block that cannot be read. The message names the file and line (once the loader knows them),
// the setting, the value and what it may be, or the closest known setting for an unknown one. The kind
// stays "Exception": readers of the unattended run's log rely on it.
class ESettingsError : public Exception {
  public:
    // detail: what is wrong ("OutputType: 'otFile' is not one of otIB, otText"); classic: the shorter text
    // earlier builds gave for the same fault ("Invalid property element: otFile"), which the unattended
    // run's error log keeps; empty for a fault earlier builds did not report.
    ESettingsError(const std::string& detail, std::string classic, const std::string& file = {}, size_t line = 0);

    const std::string& detail() const { return m_detail; }
    const std::string& classicMessage() const { return m_classic; }
    // The same fault placed at a file's line (0: the file as a whole).
    ESettingsError at(const std::string& file, size_t line) const { return {m_detail, m_classic, file, line}; }

  private:
    std::string m_detail;
    std::string m_classic;
};

// The keys of the settings block, in the order they are written.
std::vector<std::string_view> SettingKeys();
// The known key closest to `key` (letter case aside, a few typing errors at most), or "" when none is close.
std::string_view ClosestSettingKey(std::string_view key);

// The same as TConvertInfo::SaveScriptFile and LoadScriptFile with the given credential store (whose
// folder also holds the key that seals connection-text passwords) in place of the current user's.
void SaveScriptFile(const TConvertInfo& info, const std::filesystem::path& fileName, secrets::CredentialStore& store);
void LoadScriptFile(TConvertInfo& info, const std::filesystem::path& fileName, const secrets::CredentialStore& store);

// Applies one line of the settings block ("Key=value", the key spelled exactly). Fails with ESettingsError for
// a line without "=", a key that names no setting, an unknown member name, and a boolean other than True or
// False (in any letter case). A key set twice is the loader's to refuse: it sees the whole block.
void ApplySettingLine(TConvertInfo& info, const std::string& line, const secrets::CredentialStore& store);
void ApplySettingLine(TConvertInfo& info, const std::string& line);

// The line that opens a section: "/* " + tag + " */", the tag as a quoted comma item when it holds a control
// character or "*/", starts with a double quote or has blanks at either end.
std::string HeaderLine(const std::string& tag);

// Removes the ";" that closes a script section read from a file, with the blank lines around it.
void StripClosingSemicolon(std::vector<std::string>& lines);

// The settings block's notations.
std::string MapMethodsToText(TMapMethods methods);
TMapMethods MapMethodsFromText(std::string_view text);
std::string OutputTypeToText(TOutputType type);
TOutputType OutputTypeFromText(std::string_view text);

}  // namespace tessel
