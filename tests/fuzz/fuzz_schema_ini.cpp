// Schema.ini over arbitrary bytes: the INI model and the text-file description read it or fail with the
// system's own Exception, and a description that was read saves and reads back the same.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/Exception.h"
#include "text/IniFile.h"
#include "text/TextModelUnit.h"

using namespace tessel;
using tessel::fuzz::require;
using tessel::fuzz::scratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    try {
        IniFile ini = IniFile::parse(text);
        const std::string once = ini.text();
        require(IniFile::parse(once).text() == once, "an INI text does not read back as written");
        (void)ini.value("data.txt", "Format");
    } catch (const Exception&) {
    }

    const auto folder = scratch() / "schema";
    std::filesystem::create_directories(folder);
    fuzz::writeBytes(folder / "Schema.ini", text);
    TTextInfo info;
    info.SetTextFileName((folder / "data.txt").string());
    try {
        info.LoadSchema();
    } catch (const Exception&) {
        return 0;
    }
    for (const auto& column : info.SchemaColumns()) {
        (void)ParseColumnDefinition(column);
    }
    try {
        info.SaveSchema();
    } catch (const Exception&) {
        return 0;
    }
    TTextInfo again;
    again.SetTextFileName((folder / "data.txt").string());
    try {
        again.LoadSchema();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        require(false, "a Schema.ini the program saved does not load");
    }
    require(again.DataLayout() == info.DataLayout() && again.Separator() == info.Separator() &&
                again.FirstRowHasNames() == info.FirstRowHasNames() && again.SchemaColumns() == info.SchemaColumns(),
            "a saved description reads back otherwise");
    return 0;
}
