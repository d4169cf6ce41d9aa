// The script-file reader over arbitrary bytes: it fails only with the system's own Exception, and a file
// it accepted saves and loads back to the same settings and scripts (compared as the saved text, from the
// settings block on: the comment header holds the time of saving).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "convert/ConvertInfoUnit.h"
#include "convert/ScriptFile.h"
#include "core/Exception.h"
#include "secrets/CredentialStore.h"
#include "secrets/PasswordProtection.h"

using namespace tessel;
using tessel::fuzz::require;
using tessel::fuzz::scratch;

namespace {

bool isSealChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=' || c == '-' || c == '_';
}

// The saved file from its settings block on, each sealed value replaced by a mark (a password is sealed
// with a fresh nonce at every save, so only where the sealed values stand can be compared) and blank lines
// dropped.
std::string savedBody(const TConvertInfo& info, const std::filesystem::path& file, secrets::CredentialStore& store) {
    SaveScriptFile(info, file, store);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t block = bytes.find("WIZARD INFORMATION STARTS HERE");
    std::string body = block == std::string::npos ? bytes : bytes.substr(block);
    const std::string_view prefix = secrets::kSealedPrefix;
    for (size_t at = body.find(prefix); at != std::string::npos; at = body.find(prefix, at + prefix.size())) {
        size_t end = at + prefix.size();
        while (end < body.size() && isSealChar(body[end])) {
            ++end;
        }
        body.replace(at + prefix.size(), end - at - prefix.size(), "*");
    }
    // Blank lines and the blanks that begin a script's line are not kept exactly by the reader (a known
    // drift that loses no statement); everything else must stay.
    std::string kept;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find("\r\n", start);
        end = end == std::string::npos ? body.size() : end;
        size_t first = body.find_first_not_of(' ', start);
        if (first < end) {
            kept.append(body, first, end - first).append("\r\n");
        }
        start = end + 2;
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    secrets::CredentialStore store(scratch() / "store");

    // The bytes as one line of the settings block.
    {
        TConvertInfo info;
        try {
            ApplySettingLine(info, bytes, store);
        } catch (const Exception&) {
        }
    }

    const auto input = scratch() / "input.sql";
    fuzz::writeBytes(input, bytes);
    TConvertInfo loaded;
    try {
        LoadScriptFile(loaded, input, store);
    } catch (const Exception&) {
        return 0;
    }
    std::string first;
    try {
        first = savedBody(loaded, scratch() / "first.sql", store);
    } catch (const Exception&) {
        return 0;  // refused with a message (a connection text that cannot be sealed safely)
    }
    TConvertInfo again;
    try {
        LoadScriptFile(again, scratch() / "first.sql", store);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        require(false, "a script file the program saved does not load");
    }
    const std::string second = savedBody(again, scratch() / "second.sql", store);
    if (second != first) {
        size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at]) {
            ++at;
        }
        size_t from = first.rfind('\n', at) == std::string::npos ? 0 : first.rfind('\n', at) + 1;
        std::fprintf(stderr, "first save:  %s\nsecond save: %s\n", first.substr(from, 200).c_str(),
                     second.substr(from, 200).c_str());
        if (const char* dump = std::getenv("TESSEL_FUZZ_DUMP")) {
            fuzz::writeBytes(std::string(dump) + ".first", first);
            fuzz::writeBytes(std::string(dump) + ".second", second);
        }
        require(false, "save, load, save changes the file");
    }
    return 0;
}
