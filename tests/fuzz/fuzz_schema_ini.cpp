// Schema.ini over arbitrary bytes: the INI model and the text-file description read it or fail with the
// system's own Exception, and a description that was read saves and reads back the same. The strict reader
// of the text source accepts only sections it can honour, and its messages carry no control character.

#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/Exception.h"
#include "text/IniFile.h"
#include "text/SchemaIni.h"
#include "text/TextModelUnit.h"

using namespace tessel;
using tessel::fuzz::require;
using tessel::fuzz::scratch;

namespace {

bool holdsControl(std::string_view message) {
    return std::any_of(message.begin(), message.end(),
                       [](char c) { return (static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127; });
}

void readStrictly(const std::string& text) {
    static const std::vector<std::string_view> types = {"Char", "Integer", "Currency", "Double"};
    SchemaIniFile file;
    try {
        file = SchemaIniFile::parse(text, "Schema.ini");
    } catch (const ESchemaIniError& e) {
        require(!holdsControl(e.message()), "a Schema.ini message shows a control character raw");
        return;
    }
    for (const SchemaSection& section : file.sections()) {
        try {
            const TextFileSchema schema = readTextFileSchema(file, section, types);
            require(schema.separator != '"' && schema.separator != '\r' && schema.separator != '\n',
                    "a separator the records cannot be cut by");
            require(schema.quote == '\0' || schema.layout == dlFixedWidth || schema.quote != schema.separator,
                    "fields enclosed by their own separator");
            require(schema.currencyThousandSymbol != schema.currencyDecimalSymbol,
                    "one symbol for the thousands and the decimals of currency values");
            if (schema.layout == dlFixedWidth) {
                require(!schema.columns.empty(), "a fixed-width section without columns");
                for (const auto& column : schema.columns) {
                    require(column.width > 0, "a fixed-width column without a width");
                }
            }
        } catch (const ESchemaIniError& e) {
            require(!holdsControl(e.message()), "a Schema.ini message shows a control character raw");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readStrictly(text);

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
