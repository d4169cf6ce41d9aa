#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessel::secrets {

// The per-user credential store: target passwords keyed by target path and user name, kept sealed in a
// file under $XDG_CONFIG_HOME/tessel/ (default ~/.config/tessel/), readable by the user alone.
class CredentialStore {
public:
    // The store of the current user.
    static CredentialStore forCurrentUser();
    // A store kept in another folder (tests).
    explicit CredentialStore(std::filesystem::path folder);

    void store(const std::string& target, const std::string& userName, const std::string& password);
    std::optional<std::string> lookup(const std::string& target, const std::string& userName) const;
    void remove(const std::string& target, const std::string& userName);

    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

}  // namespace tessel::secrets
