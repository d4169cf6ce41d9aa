/*
 * Reads each listed library's "<library>_setup.sql" from the program folder line by line, and
 * feeds every line to one shared splitter. Each completed declaration is added as its own script.
 */
#include "convert/ConvertInfoUnit.h"
#include "convert/ScriptBuilders.h"
#include "convert/UdfFiles.h"
#include "core/Format.h"
#include "core/TextFile.h"

namespace tessel {

std::filesystem::path UDFScriptFileName(std::string_view library) {
    return programFolder() / (std::string(library) + "_setup.sql");
}

void TConvertInfo::GenerateUDFScripts() {
    UdfDeclarationSplitter splitter;  // text after a file's last semicolon heads the next library's first one
    // n runs across all libraries, not per library. With three declarations in the first library,
    // the second library's first declaration is tagged "- 4".
    int n = 0;
    for (const auto& library : Libraries) {
        for (const auto& line : readLines(UDFScriptFileName(library))) {
            if (auto declaration = splitter.addLine(line)) {
                ++n;
                AddScript(Format("UDF: %s - %d", library, n), *declaration);
            }
        }
    }
}

}  // namespace tessel
