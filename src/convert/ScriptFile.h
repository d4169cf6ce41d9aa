#pragma once

// The script file: a comment header, the settings block between the wizard markers, and every script of
// the script list under its section tag. Passwords never go into the file in the clear: the target
// password is kept in the credential store, a source password is sealed inside the connection text.

#include <filesystem>
#include <string>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "secrets/CredentialStore.h"

namespace tessel {

// The same as TConvertInfo::SaveScriptFile and LoadScriptFile with the given credential store (whose
// folder also holds the key that seals connection-text passwords) in place of the current user's.
void SaveScriptFile(const TConvertInfo& info, const std::filesystem::path& fileName, secrets::CredentialStore& store);
void LoadScriptFile(TConvertInfo& info, const std::filesystem::path& fileName, const secrets::CredentialStore& store);

// Applies one line of the settings block ("Key=value"); fails with "Unknown wizard marker in line:\r\n%s"
// for a line that names no setting, and with "Invalid property element: %s" for an unknown member name.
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
