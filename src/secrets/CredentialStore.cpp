/*
 * Keeps target passwords sealed in one file with a line per entry, holding the target and user
 * name in base64 and the sealed password. Every operation reads the whole file into Entry values
 * and finds an entry by exact target and user name; store and remove then write the whole list
 * back. Those two hold the folder lock across their read and write, so writers that take the same
 * lock cannot lose each other's change, while lookup and entries read without it. Each seal is
 * bound to its target and user through contextOf, so a sealed value copied to another line does
 * not open.
 */
#include "secrets/CredentialStore.h"

#include <algorithm>
#include <vector>

#include "core/Format.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "secrets/PrivateFiles.h"
#include "secrets/SealingKey.h"
#include "secrets/SecretsError.h"

namespace tessel::secrets {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoreFileName = "credentials";
// Written as the first line of every store file; parseStore skips it along with any other line
// starting with '#'.
constexpr const char* kStoreHeader = "# Tessel Wizard credentials: target passwords sealed for this user";

// One line of the store file: target and user name in base64 (so that any byte may stand in them), and the
// sealed password, separated by blanks.
struct Entry {
    std::string target;
    std::string userName;
    std::string sealedPassword;
};

// The sealed value is bound to its target and user, so that it cannot be moved to another entry unnoticed.
std::string contextOf(const std::string& target, const std::string& userName) {
    // The target's length goes before it, so no two pairs give the same context. Target "ab" with
    // user "c" gives "tessel credential 2:abc", while target "a" with user "bc" gives "tessel
    // credential 1:abc".
    return "tessel credential " + std::to_string(target.size()) + ":" + target + userName;
}

std::vector<Entry> parseStore(const std::string& content, const fs::path& file) {
    std::vector<Entry> entries;
    auto lines = splitLines(content);
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // A line must split into exactly three parts. Two or four parts, or a name that is not
        // valid base64, stops the whole read; the sealed part is only checked when it is opened.
        auto parts = split(line, ' ');
        std::optional<std::string> target, userName;
        if (parts.size() == 3) {
            target = fromBase64(parts[0]);
            userName = fromBase64(parts[1]);
        }
        if (!target || !userName) {
            throw SecretsError(Format("The credential store \"%s\" is damaged in line %d", file.string(), i + 1));
        }
        entries.push_back({std::move(*target), std::move(*userName), std::move(parts[2])});
    }
    return entries;
}

std::string formatStore(const std::vector<Entry>& entries) {
    // Every line, the header included, ends with CRLF.
    std::string content = std::string(kStoreHeader) + "\r\n";
    for (const auto& e : entries) {
        content += toBase64(e.target) + " " + toBase64(e.userName) + " " + e.sealedPassword + "\r\n";
    }
    return content;
}

std::vector<Entry> readStore(const fs::path& file) {
    auto content = detail::readPrivateFile(file);
    // When readPrivateFile yields no content, the store reads as an empty list with no error.
    return content ? parseStore(*content, file) : std::vector<Entry>{};
}

auto findEntry(std::vector<Entry>& entries, const std::string& target, const std::string& userName) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const Entry& e) { return e.target == target && e.userName == userName; });
}

}  // namespace

CredentialStore CredentialStore::forCurrentUser() {
    const fs::path config = userConfigFolder();
    if (config.empty()) {
        throw SecretsError("Cannot find the home folder of the current user");
    }
    return CredentialStore(config / "tessel");
}

CredentialStore::CredentialStore(fs::path folder) : m_folder(std::move(folder)) {}

void CredentialStore::store(const std::string& target, const std::string& userName, const std::string& password) {
    // The key comes before the lock and before the read, so a store into a new folder first gets
    // its key.
    auto key = SealingKey::loadOrCreate(m_folder);
    detail::FolderLock lock(m_folder);
    auto file = m_folder / kStoreFileName;
    // The file is read only after locking, so the read, change and write form one step for every
    // writer that takes the same lock.
    auto entries = readStore(file);
    auto sealed = key.seal(password, contextOf(target, userName));
    // An existing entry keeps its place in the file and gets the new sealed value; a new entry
    // goes at the end.
    if (auto it = findEntry(entries, target, userName); it != entries.end()) {
        it->sealedPassword = std::move(sealed);
    } else {
        entries.push_back({target, userName, std::move(sealed)});
    }
    detail::writePrivateFile(file, formatStore(entries));
}

std::optional<std::string> CredentialStore::lookup(const std::string& target, const std::string& userName) const {
    auto file = m_folder / kStoreFileName;
    auto entries = readStore(file);
    auto it = findEntry(entries, target, userName);
    if (it == entries.end()) {
        return std::nullopt;
    }
    // The key is loaded only once an entry matches, so a lookup of a pair that is not stored never
    // reads the key file.
    auto password = SealingKey::load(m_folder).open(it->sealedPassword, contextOf(target, userName));
    if (!password) {
        throw SecretsError(
            Format("The stored password of user \"%s\" for \"%s\" in \"%s\" cannot be opened: it was "
                   "changed, or sealed with another key than \"%s\"",
                   userName, target, file.string(), (m_folder / SealingKey::kFileName).string()));
    }
    return password;
}

bool CredentialStore::remove(const std::string& target, const std::string& userName) {
    auto file = m_folder / kStoreFileName;
    // Without a store file there is nothing to remove, and no lock is taken.
    if (!fs::exists(file)) {
        return false;
    }
    detail::FolderLock lock(m_folder);
    auto entries = readStore(file);
    auto it = findEntry(entries, target, userName);
    if (it == entries.end()) {
        return false;
    }
    entries.erase(it);
    detail::writePrivateFile(file, formatStore(entries));
    return true;
}

std::vector<CredentialStore::Key> CredentialStore::entries() const {
    std::vector<Key> keys;
    // readStore returns a temporary list the loop alone owns, so the names are moved out of it
    // rather than copied.
    for (auto& e : readStore(m_folder / kStoreFileName)) {
        keys.push_back({std::move(e.target), std::move(e.userName)});
    }
    return keys;
}

}  // namespace tessel::secrets
