#pragma once

#include <string>

namespace tessel::secrets {

class CredentialStore;

// The value of a "Password=" entry of a connection text, sealed for the current user wherever the
// connection text goes into a file, and restored when read. A plain value from an older file reads as it
// stands. Everything else of the text is kept exactly.
//
// Protected is every key whose name holds "password" or "pwd" in any letter case ("PWD", "UserPassword",
// "Jet OLEDB:Database Password"). A sealed value is written as kSealedPrefix followed by base64, which
// holds no blank, comma, quote or ";", so it passes unchanged through the script file's comma list.
inline constexpr const char* kSealedPrefix = "tessel-sealed:";

// Throws SecretsError when the text is so malformed that a sealed password in it would not read back.
std::string protectConnectionText(const std::string& connectionText);
std::string unprotectConnectionText(const std::string& connectionText);

// The same with the key of another store's folder (tests, other users' folders).
std::string protectConnectionText(const std::string& connectionText, const CredentialStore& store);
std::string unprotectConnectionText(const std::string& connectionText, const CredentialStore& store);

}  // namespace tessel::secrets
