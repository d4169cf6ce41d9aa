#include "secrets/PasswordProtection.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/Format.h"
#include "core/Strings.h"
#include "secrets/CredentialStore.h"
#include "secrets/SealingKey.h"
#include "secrets/SecretsError.h"

namespace tessel::secrets {

namespace {

constexpr std::string_view kContext = "tessel connection password";

// Where the value of one entry of a connection text stands: the bytes from its first to its last
// character, wrapping braces or quotes included, so that sealing and opening give back the exact bytes.
struct ValueSpan {
    std::string key;
    size_t begin = 0;
    size_t end = 0;
};

bool isSeparator(char c) {
    return c == ';' || c == '\r' || c == '\n';
}

// The entries of a connection text, read by the same rules as the source layer's parser: key=value pairs
// separated by ";" or line breaks, values wrapped in braces or quotes holding any character, a doubled
// closing character standing for itself.
std::vector<ValueSpan> valueSpans(std::string_view text) {
    std::vector<ValueSpan> spans;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t keyStart = i;
        while (i < n && text[i] != '=' && !isSeparator(text[i])) {
            ++i;
        }
        std::string key = trim(text.substr(keyStart, i - keyStart));
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && (text[i] == ' ' || text[i] == '\t')) {
                ++i;
            }
            size_t begin = i;
            size_t end = i;
            if (i < n && (text[i] == '{' || text[i] == '"' || text[i] == '\'')) {
                char close = text[i] == '{' ? '}' : text[i];
                ++i;
                while (i < n) {
                    if (text[i] == close) {
                        if (i + 1 < n && text[i + 1] == close) {
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    ++i;
                }
                end = i;
                while (i < n && !isSeparator(text[i])) {
                    ++i;
                }
            } else {
                while (i < n && !isSeparator(text[i])) {
                    ++i;
                }
                end = i;
                while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) {
                    --end;
                }
            }
            if (!key.empty()) {
                spans.push_back({std::move(key), begin, end});
            }
        }
        if (i < n) {
            ++i;  // the separator
        }
    }
    return spans;
}

bool isPasswordKey(std::string_view key) {
    if (equalsIgnoreCase(key, "PWD")) {
        return true;
    }
    constexpr std::string_view word = "password";
    if (key.size() < word.size() || !equalsIgnoreCase(key.substr(key.size() - word.size()), word)) {
        return false;
    }
    // "Password" itself, or a last word "Password" ("Jet OLEDB:Database Password"), not "NoPassword".
    return key.size() == word.size() || key[key.size() - word.size() - 1] == ' ' ||
           key[key.size() - word.size() - 1] == ':';
}

bool isSealed(std::string_view value) {
    return value.starts_with(kSealedPrefix);
}

// Rewrites the password values of the text from the last to the first, so that earlier positions stay
// valid; `change` returns the new value, or nothing to leave a value alone.
template <typename Change>
std::string rewritePasswords(const std::string& text, Change change) {
    std::string result = text;
    auto spans = valueSpans(text);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        if (it->begin == it->end || !isPasswordKey(it->key)) {
            continue;
        }
        std::string_view value(text.data() + it->begin, it->end - it->begin);
        if (auto replacement = change(*it, value)) {
            result.replace(it->begin, it->end - it->begin, *replacement);
        }
    }
    return result;
}

}  // namespace

std::string protectConnectionText(const std::string& connectionText, const CredentialStore& store) {
    std::optional<SealingKey> key;  // made only when a password is there to protect
    return rewritePasswords(connectionText,
                            [&](const ValueSpan&, std::string_view value) -> std::optional<std::string> {
                                if (isSealed(value)) {
                                    return std::nullopt;
                                }
                                if (!key) {
                                    key.emplace(SealingKey::loadOrCreate(store.folder()));
                                }
                                return kSealedPrefix + key->seal(value, kContext);
                            });
}

std::string unprotectConnectionText(const std::string& connectionText, const CredentialStore& store) {
    std::optional<SealingKey> key;
    return rewritePasswords(
        connectionText, [&](const ValueSpan& span, std::string_view value) -> std::optional<std::string> {
            if (!isSealed(value)) {
                return std::nullopt;  // a plain value from an older file
            }
            if (!key) {
                key.emplace(SealingKey::load(store.folder()));
            }
            auto plain = key->open(value.substr(std::string_view(kSealedPrefix).size()), kContext);
            if (!plain) {
                throw SecretsError(
                    Format("The \"%s\" value of the connection text cannot be opened: it was changed, or "
                           "sealed with another key than \"%s\"",
                           span.key, key->file().string()));
            }
            return plain;
        });
}

std::string protectConnectionText(const std::string& connectionText) {
    return protectConnectionText(connectionText, CredentialStore::forCurrentUser());
}

std::string unprotectConnectionText(const std::string& connectionText) {
    return unprotectConnectionText(connectionText, CredentialStore::forCurrentUser());
}

}  // namespace tessel::secrets
