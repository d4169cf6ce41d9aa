// tessel-cli-docs FOLDER: writes the manual page and the shell completions of tessel-cli, made from its command
// table, into FOLDER (run by the build).
#include <filesystem>
#include <fstream>
#include <iostream>

#include "entry/CliDocs.h"

namespace {

bool writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "tessel-cli-docs: cannot write " << file.string() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: tessel-cli-docs FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const bool ok = writeFile(folder / "tessel-cli.1", tessel::cli::manPage()) &&
                    writeFile(folder / "tessel-cli.bash", tessel::cli::bashCompletion()) &&
                    writeFile(folder / "_tessel-cli", tessel::cli::zshCompletion());
    return ok ? 0 : 1;
}
