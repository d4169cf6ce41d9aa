#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessel::secrets {

// The per-user credential store: target passwords keyed by target path and user name, kept sealed in a
// file under $XDG_CONFIG_HOME/tessel/ (default ~/.config/tessel/), readable by the user alone.
//
// The folder (0700) holds "secret.key", the user's sealing key (0600, made on first use), and
// "credentials" (0600): one line per entry with target and user name in base64 and the password sealed
// with the key, bound to its target and user. Failures (an unsafe or missing key file, a changed value)
// raise SecretsError naming the file and entry.
class CredentialStore {
  public:
    // The store of the current user; XDG_CONFIG_HOME and HOME are read at each call.
    static CredentialStore forCurrentUser();
    // A store kept in another folder (tests).
    explicit CredentialStore(std::filesystem::path folder);

    // Adds or replaces the entry; creates the folder and the key when they do not exist.
    void store(const std::string& target, const std::string& userName, const std::string& password);
    // The password of exactly this target and user name, or nothing when none is stored.
    std::optional<std::string> lookup(const std::string& target, const std::string& userName) const;
    // Removes the entry when there is one; false when there was none.
    bool remove(const std::string& target, const std::string& userName);

    // The target and user name of every entry, in the order stored; never a password.
    struct Key {
        std::string target;
        std::string userName;
    };
    std::vector<Key> entries() const;

    const std::filesystem::path& folder() const { return m_folder; }

  private:
    std::filesystem::path m_folder;
};

}  // namespace tessel::secrets
