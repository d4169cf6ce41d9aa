// Connection texts over arbitrary bytes: parsing and the translations to ODBC strings fail only with the
// system's own Exception; sealing either refuses with a message or gives a text that opens to exactly the
// original and shows none of its password values.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/Exception.h"
#include "core/Strings.h"
#include "secrets/CredentialStore.h"
#include "secrets/PasswordProtection.h"
#include "source/ConnectionText.h"
#include "source/odbc/OdbcConnectionString.h"

using namespace tessel;
using tessel::fuzz::require;
using tessel::fuzz::scratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = source::ConnectionText::parse(text);
    for (const auto& e : parsed.entries()) {
        require(e.valueBegin <= e.valueEnd && e.valueEnd <= text.size(), "a value's place lies outside the text");
    }
    const auto quoted = source::ConnectionText::parse("K=" + source::ConnectionText::quoteValue(text) + ";Z=1");
    require(quoted.entries().size() == 2 && quoted.value("K") == text && quoted.value("Z") == "1",
            "a quoted value does not read back as itself");
    try {
        (void)source::odbc::genericOdbcString(parsed);
    } catch (const Exception&) {
    }
    try {
        (void)source::odbc::sqlServerOdbcString(parsed);
    } catch (const Exception&) {
    }

    const secrets::CredentialStore store(scratch() / "store");
    std::string sealed;
    try {
        sealed = secrets::protectConnectionText(text, store);
    } catch (const Exception&) {
        return 0;  // refused: the text would not read back
    }
    // A text with nothing to seal stands as it is (an input's own damaged sealed value may not open, as
    // loading such a file fails); one that was sealed must open to exactly the original.
    if (sealed != text) {
        std::string opened;
        try {
            opened = secrets::unprotectConnectionText(sealed, store);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            require(false, "a sealed text does not open");
        }
        require(opened == text, "a sealed text opens to another text");
    }
    // No password of the sealed text is left in the clear (sealed values, empty ones and those that were
    // sealed already in the input aside).
    const auto sealedParsed = source::ConnectionText::parse(sealed);
    for (const auto& e : sealedParsed.entries()) {
        const std::string key = toLowerAscii(e.key);
        if (key.find("password") == std::string::npos && key.find("pwd") == std::string::npos) {
            continue;
        }
        std::string_view raw(sealed.data() + e.valueBegin, e.valueEnd - e.valueBegin);
        require(raw.empty() || raw.starts_with(secrets::kSealedPrefix), "a password value is left in the clear");
    }
    return 0;
}
