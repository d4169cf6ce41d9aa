#pragma once

#include <filesystem>
#include <string_view>

namespace tessel {

// The declaration file of a UDF library: "<library>_setup.sql" in the program's folder.
std::filesystem::path UDFScriptFileName(std::string_view library);

}  // namespace tessel
