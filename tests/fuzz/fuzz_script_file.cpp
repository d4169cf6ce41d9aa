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

using namespace tessel;
using tessel::fuzz::require;
using tessel::fuzz::scratch;

namespace {

std::string savedBody(const TConvertInfo& info, const std::filesystem::path& file, secrets::CredentialStore& store) {
    SaveScriptFile(info, file, store);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t block = bytes.find("WIZARD INFORMATION STARTS HERE");
    return block == std::string::npos ? bytes : bytes.substr(block);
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
    require(savedBody(again, scratch() / "second.sql", store) == first, "save, load, save changes the file");
    return 0;
}
