#include "secrets/SealingKey.h"

#include <sodium.h>

#include <vector>

#include "core/Format.h"
#include "secrets/PrivateFiles.h"
#include "secrets/SecretsError.h"

namespace tessel::secrets {

namespace {

constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

void initSodium() {
    // sodium_init is thread-safe and returns 1 once it has already run.
    if (sodium_init() < 0) {
        throw SecretsError("The cryptography library could not be initialised");
    }
}

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string toBase64(std::string_view data) {
    std::string out(sodium_base64_encoded_len(data.size(), kBase64Variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes(data), data.size(), kBase64Variant);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
    std::string out(text.size() * 3 / 4 + 1, '\0');
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, kBase64Variant) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

SealingKey::SealingKey(std::filesystem::path file, std::string_view keyBytes) : m_file(std::move(file)) {
    std::copy(keyBytes.begin(), keyBytes.end(), m_key.begin());
}

SealingKey::SealingKey(SealingKey&& other) noexcept : m_file(std::move(other.m_file)), m_key(other.m_key) {
    sodium_memzero(other.m_key.data(), other.m_key.size());
}

SealingKey::~SealingKey() {
    sodium_memzero(m_key.data(), m_key.size());
}

SealingKey SealingKey::load(const std::filesystem::path& folder) {
    initSodium();
    auto file = folder / kFileName;
    auto content = detail::readPrivateFile(file);
    if (!content) {
        throw SecretsError(
            Format("The key file \"%s\" does not exist: sealed values were made by another user "
                   "or on another machine, or the key was removed",
                   file.string()));
    }
    if (content->size() != kKeySize) {
        sodium_memzero(content->data(), content->size());
        throw SecretsError(Format("The key file \"%s\" is damaged", file.string()));
    }
    SealingKey key(file, *content);
    sodium_memzero(content->data(), content->size());
    return key;
}

SealingKey SealingKey::loadOrCreate(const std::filesystem::path& folder) {
    initSodium();
    detail::ensurePrivateFolder(folder);
    auto file = folder / kFileName;
    if (!std::filesystem::exists(file)) {
        std::array<unsigned char, kKeySize> fresh{};
        crypto_aead_xchacha20poly1305_ietf_keygen(fresh.data());
        // Another process may create it at the same moment; then its key is the one both use.
        detail::createPrivateFileOnce(file, std::string_view(reinterpret_cast<const char*>(fresh.data()), kKeySize));
        sodium_memzero(fresh.data(), fresh.size());
    }
    return load(folder);
}

std::string SealingKey::seal(std::string_view plain, std::string_view context) const {
    std::vector<unsigned char> out(kNonceSize + plain.size() + kTagSize);
    randombytes_buf(out.data(), kNonceSize);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceSize, &cipherLength, bytes(plain), plain.size(),
                                               bytes(context), context.size(), nullptr, out.data(), m_key.data());
    return toBase64(std::string_view(reinterpret_cast<const char*>(out.data()), kNonceSize + cipherLength));
}

std::optional<std::string> SealingKey::open(std::string_view sealedText, std::string_view context) const {
    auto sealed = fromBase64(sealedText);
    if (!sealed || sealed->size() < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    std::string plain(sealed->size() - kNonceSize - kTagSize, '\0');
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plainLength,
                                                   nullptr, bytes(*sealed) + kNonceSize, sealed->size() - kNonceSize,
                                                   bytes(context), context.size(), bytes(*sealed), m_key.data()) != 0) {
        return std::nullopt;
    }
    plain.resize(plainLength);
    return plain;
}

}  // namespace tessel::secrets
