#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::secrets {

// The current user's secret key, kept in its own 0600 file in the store's folder and made on first use.
// Values sealed with it open only with the same key and the same context text, and any change to a
// sealed value is detected.
class SealingKey {
  public:
    static constexpr const char* kFileName = "secret.key";

    // The key of `folder`, created (with the folder) when it does not exist yet.
    static SealingKey loadOrCreate(const std::filesystem::path& folder);
    // The key of `folder`; fails, naming the key file, when there is none.
    static SealingKey load(const std::filesystem::path& folder);

    ~SealingKey();
    SealingKey(const SealingKey&) = delete;
    SealingKey& operator=(const SealingKey&) = delete;
    SealingKey(SealingKey&& other) noexcept;
    SealingKey& operator=(SealingKey&&) = delete;

    // Sealed bytes (a fresh random nonce followed by the ciphertext), in text form for files.
    std::string seal(std::string_view plain, std::string_view context) const;
    // The plain text, or nothing when the value was not sealed with this key and context or was changed.
    std::optional<std::string> open(std::string_view sealedText, std::string_view context) const;

    const std::filesystem::path& file() const { return m_file; }

  private:
    static constexpr size_t kKeySize = 32;
    SealingKey(std::filesystem::path file, std::string_view keyBytes);

    std::filesystem::path m_file;
    std::array<unsigned char, kKeySize> m_key{};
};

// Bytes as URL-safe base64 without padding (no blank, comma, quote, ";" or "="), and back; nothing when the
// text is not such base64.
std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace tessel::secrets
