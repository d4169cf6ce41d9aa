#include "secrets/PasswordProtection.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/Format.h"
#include "core/Strings.h"
#include "secrets/CredentialStore.h"
#include "secrets/SealingKey.h"
#include "secrets/SecretsError.h"
#include "source/ConnectionText.h"

namespace tessel::secrets {

namespace {

constexpr std::string_view kContext = "tessel connection password";

// Any key that names a password: "Password", "PWD", "Jet OLEDB:Database Password", "UserPassword",
// "ProxyPwd"… A false alarm only seals a value that did not need it; a miss leaves a password in the clear.
bool isPasswordKey(std::string_view key) {
    const std::string lower = toLowerAscii(key);
    return lower.find("password") != std::string::npos || lower.find("pwd") != std::string::npos;
}

bool isSealed(std::string_view value) {
    return value.starts_with(kSealedPrefix);
}

// The text inside a wrapped value ("…", '…' or {…}), or nothing for a bare value.
std::optional<std::string_view> wrappedInner(std::string_view value) {
    if (value.size() < 2) {
        return std::nullopt;
    }
    char open = value.front();
    char close = open == '{' ? '}' : open;
    if ((open != '"' && open != '\'' && open != '{') || value.back() != close) {
        return std::nullopt;
    }
    return value.substr(1, value.size() - 2);
}

// Rewrites the password values of the text from the last to the first, so that earlier positions stay
// valid; `change` returns the new value, or nothing to leave a value alone. A nested connection text in
// "Extended Properties" (where ODBC sources often keep their credentials) is rewritten the same way.
template <typename Change>
std::string rewritePasswords(const std::string& text, Change change) {
    std::string result = text;
    const auto parsed = source::ConnectionText::parse(text);
    const auto& entries = parsed.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->valueBegin == it->valueEnd) {
            continue;
        }
        std::string_view value(text.data() + it->valueBegin, it->valueEnd - it->valueBegin);
        if (equalsIgnoreCase(it->key, "Extended Properties")) {
            std::string_view inner = wrappedInner(value).value_or(value);
            std::string rewritten = rewritePasswords(std::string(inner), change);
            if (rewritten != inner) {
                result.replace(it->valueBegin + static_cast<size_t>(inner.data() - value.data()), inner.size(),
                               rewritten);
            }
            continue;
        }
        if (!isPasswordKey(it->key)) {
            continue;
        }
        if (auto replacement = change(*it, value)) {
            result.replace(it->valueBegin, it->valueEnd - it->valueBegin, *replacement);
        }
    }
    return result;
}

}  // namespace

std::string protectConnectionText(const std::string& connectionText, const CredentialStore& store) {
    std::optional<SealingKey> key;  // made only when a password is there to protect
    std::string sealed = rewritePasswords(
        connectionText,
        [&](const source::ConnectionText::Entry&, std::string_view value) -> std::optional<std::string> {
            if (isSealed(value)) {
                return std::nullopt;
            }
            if (!key) {
                key.emplace(SealingKey::loadOrCreate(store.folder()));
            }
            return kSealedPrefix + key->seal(value, kContext);
        });
    // A text the parser reads otherwise than its writer meant (an unclosed quote, text after a closing
    // brace) can put a sealed value where it no longer reads back whole; such a file would not load again,
    // so it is refused here instead.
    if (sealed != connectionText) {
        bool readsBack = false;
        try {
            readsBack = unprotectConnectionText(sealed, store) == connectionText;
        } catch (const SecretsError&) {
            readsBack = false;
        }
        if (!readsBack) {
            throw SecretsError(
                "The connection text cannot be saved with its password sealed: it is not well formed (look for a "
                "quote or brace that is not closed, or text after a closing quote or brace) and its password "
                "would not read back");
        }
    }
    return sealed;
}

std::string unprotectConnectionText(const std::string& connectionText, const CredentialStore& store) {
    std::optional<SealingKey> key;
    return rewritePasswords(
        connectionText,
        [&](const source::ConnectionText::Entry& span, std::string_view value) -> std::optional<std::string> {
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
