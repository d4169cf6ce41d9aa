#include "SourceDrops.h"

#include <algorithm>

#include "core/Strings.h"
#include "source/ConnectionText.h"

namespace tessel::wizard {

namespace {

std::string upperExtension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return toUpperAscii(path.substr(dot));
}

bool containsUpper(const std::vector<std::string>& lines, std::string_view word) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return toUpperAscii(line).find(word) != std::string::npos; });
}

}  // namespace

std::vector<std::string> sortedDropNames(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return toUpperAscii(a) < toUpperAscii(b); });
    return names;
}

std::string droppedFileFolder(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::optional<std::vector<std::string>> droppedSourceLines(const std::vector<std::string>& currentLines,
                                                           std::vector<std::string> files) {
    if (files.empty()) {
        return std::nullopt;
    }
    const std::string file = sortedDropNames(std::move(files)).front();
    const std::string ext = upperExtension(file);
    const std::string path = source::ConnectionText::quoteValue(file);
    if (ext == ".MDB" || ext == ".ACCDB") {
        return std::vector<std::string>{
            ext == ".MDB" ? "Provider=Microsoft.Jet.OLEDB.4.0;" : "Provider=Microsoft.ACE.OLEDB.12.0;",
            "Password=\"\";", "Data Source=" + path + ";", "Persist Security Info=True;"};
    }
    if (ext == ".MDW") {
        auto lines = currentLines;
        lines.push_back("Jet OLEDB:System database=" + path + ";");
        if (!containsUpper(lines, "USER ID")) {
            lines.push_back("User ID=enter your username");
        }
        if (!containsUpper(lines, "PASSWORD")) {
            lines.push_back("Password=enter your password");
        }
        return lines;
    }
    if (ext == ".TXT" || ext == ".TAB" || ext == ".TSV" || ext == ".CSV") {
        const std::string folder = source::ConnectionText::quoteValue(droppedFileFolder(file));
        return std::vector<std::string>{"Provider=MSDASQL.1;",
                                        "Driver={Microsoft Text Driver (*.txt; *.csv)};",
                                        "Extensions List=" + toLowerAscii(ext),
                                        "DBQ=" + folder + ";",
                                        "DefaultDir=" + folder + ";",
                                        "FIL=text;"};
    }
    if (ext == ".DB" || ext == ".SQLITE" || ext == ".SQLITE3") {
        return std::vector<std::string>{"Provider=MSDASQL.1;", "Driver={SQLite3};", "Database=" + path + ";"};
    }
    return std::nullopt;
}

}  // namespace tessel::wizard
