// Checks every #include under src/ against the layer table of src/README.md: a folder may include itself and
// the folders its row names ("all of the above" = every row above it); no folder but the wizard includes Qt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Layers = std::map<std::string, std::set<std::string>>;  // folder → folders it may include

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    const auto last = s.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// The cells of a table row "| a | b | c |", trimmed; empty when the line is no row.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    if (line.empty() || line[0] != '|') {
        return out;
    }
    std::stringstream row(line.substr(1));
    std::string cell;
    while (std::getline(row, cell, '|')) {
        out.push_back(trimmed(cell));
    }
    return out;
}

// Reads the rows "| `folder/` | holds | may use |" of the README's table.
Layers readLayers(const fs::path& readme) {
    std::ifstream in(readme);
    Layers layers;
    std::vector<std::string> above;
    std::string line;
    while (std::getline(in, line)) {
        const auto row = cells(line);
        if (row.size() < 3 || row[0].size() < 4 || row[0].front() != '`' || !row[0].ends_with("/`")) {
            continue;
        }
        const std::string folder = row[0].substr(1, row[0].size() - 3);
        const std::string& uses = row[2];
        std::set<std::string> allowed;
        if (uses == "all of the above") {
            allowed.insert(above.begin(), above.end());
        } else if (uses != "nothing") {
            std::stringstream list(uses);
            std::string item;
            while (std::getline(list, item, ',')) {
                allowed.insert(trimmed(item));
            }
        }
        layers[folder] = allowed;
        above.push_back(folder);
    }
    return layers;
}

// The target of an include line ("core/Format.h" or <QString>) with its delimiter, or an empty text.
std::string includeTarget(const std::string& line) {
    std::string rest = trimmed(line);
    if (rest.empty() || rest[0] != '#') {
        return {};
    }
    rest = trimmed(rest.substr(1));
    if (!rest.starts_with("include")) {
        return {};
    }
    return trimmed(rest.substr(7));
}

// The client libraries' own headers, each kept to the folder that wraps its library, so that no other layer
// comes to depend on one engine's API. An entry ending in "/" stands for every header under that folder, as
// <firebird/Interface.h>; only the angle form counts there, since "firebird/Query.h" is the layer's own.
const std::pair<std::string_view, const char*> kConfinedHeaders[] = {
    {"ibase.h", "firebird/"},        {"firebird/", "firebird/"},         {"mdbtools.h", "source/jet/"},
    {"sqlite3.h", "source/sqlite/"}, {"libpq-fe.h", "source/postgres/"}, {"mysql.h", "source/mariadb/"},
    {"mariadb/", "source/mariadb/"}, {"sql.h", "source/odbc/"},          {"sqlext.h", "source/odbc/"},
    {"sqltypes.h", "source/odbc/"},  {"sqlucode.h", "source/odbc/"},     {"odbcinst.h", "source/odbc/"},
};

// The folder a confined header may be included from, or nothing when the header is free to all. A header
// named in quotes is found in the system folders too, so a single header is confined in either form.
std::optional<std::string> confinedTo(const std::string& target) {
    if (target.size() < 2 || (target[0] != '<' && target[0] != '"')) {
        return std::nullopt;
    }
    const bool angle = target[0] == '<';
    const size_t close = target.find(angle ? '>' : '"', 1);
    const std::string name = target.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    for (const auto& [header, folder] : kConfinedHeaders) {
        const bool matches = header.ends_with('/') ? angle && name.starts_with(header) : name == header;
        if (matches) {
            return folder;
        }
    }
    return std::nullopt;
}

// Every include that breaks the table, as "file: include".
std::vector<std::string> violations(const fs::path& srcDir) {
    const Layers layers = readLayers(srcDir / "README.md");
    std::vector<std::string> found;
    if (layers.empty()) {
        found.push_back("no layer table in " + (srcDir / "README.md").string());
        return found;
    }
    for (const auto& entry : fs::recursive_directory_iterator(srcDir)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
            continue;
        }
        const std::string folder = fs::relative(entry.path(), srcDir).begin()->string();
        const auto layer = layers.find(folder);
        if (layer == layers.end()) {
            found.push_back(entry.path().string() + ": folder not in the layer table");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::string target = includeTarget(line);
            bool bad = false;
            if (auto allowed = confinedTo(target)) {
                bad = !fs::relative(entry.path(), srcDir).generic_string().starts_with(*allowed);
            } else if (target.starts_with('"') && target.find('/') != std::string::npos) {
                const std::string used = target.substr(1, target.find('/') - 1);
                bad = used != folder && !layer->second.contains(used);
            } else if (target.starts_with("<Q")) {
                bad = folder != "wizard";  // <QString>, <QtCore/QThread>
            }
            if (bad) {
                found.push_back(entry.path().string() + ": " + trimmed(line));
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace

TEST(Layering, SourceTreeFollowsTheReadmeTable) {
    const auto found = violations(fs::path(TESSEL_SOURCE_DIR) / "src");
    std::string list;
    for (const auto& v : found) {
        list += v + "\n";
    }
    EXPECT_TRUE(found.empty()) << list;
}

// The checker itself: a core file that reaches up into migrate, an engine file that includes Qt, a client
// library's header outside its backend, and a
// wizard file that may include Qt.
TEST(Layering, FindsUpwardAndQtIncludes) {
    tessel::testing::TempFolder temp;
    const fs::path src = temp.path() / "src";
    writeFile(src / "README.md",
              "| folder | holds | may use |\n|---|---|---|\n"
              "| `core/` | basics | nothing |\n| `source/` | sources | core |\n"
              "| `migrate/` | runs | all of the above |\n| `wizard/` | windows | all of the above |\n");
    writeFile(src / "core/A.cpp", "#include \"core/A.h\"\n#include \"migrate/Run.h\"\n");
    writeFile(src / "source/B.cpp", "#include \"core/A.h\"\n#include <QString>\n");
    writeFile(src / "migrate/C.cpp", "#include \"source/B.h\"\n#include \"core/A.h\"\n");
    writeFile(src / "wizard/D.cpp", "#include <QWidget>\n#include <QtCore/QThread>\n#include \"migrate/C.h\"\n");
    // An engine's client header in its own backend, and outside it.
    writeFile(src / "source/sqlite/E.cpp", "#include <sqlite3.h>\n");
    writeFile(src / "source/F.cpp", "#include <libpq-fe.h>\n");
    writeFile(src / "migrate/G.cpp", "#include <ibase.h>\n");
    const auto found = violations(src);
    ASSERT_EQ(found.size(), 4u) << ::testing::PrintToString(found);
    EXPECT_NE(found[0].find("core/A.cpp: #include \"migrate/Run.h\""), std::string::npos);
    EXPECT_NE(found[1].find("migrate/G.cpp: #include <ibase.h>"), std::string::npos);
    EXPECT_NE(found[2].find("source/B.cpp: #include <QString>"), std::string::npos);
    EXPECT_NE(found[3].find("source/F.cpp: #include <libpq-fe.h>"), std::string::npos);
}

// The ODBC headers belong to source/odbc, the engine's own headers to firebird/, each client's to its backend:
// a planted include in another folder is found in either form, the layer's own "firebird/..." files are not.
TEST(Layering, ConfinesEachClientLibrarysHeadersToItsFolder) {
    tessel::testing::TempFolder temp;
    const fs::path src = temp.path() / "src";
    writeFile(src / "README.md",
              "| folder | holds | may use |\n|---|---|---|\n"
              "| `core/` | basics | nothing |\n| `source/` | sources | core |\n| `firebird/` | engine | core |\n"
              "| `wizard/` | windows | all of the above |\n");
    writeFile(src / "source/odbc/Handle.h", "#include <sql.h>\n#include <sqlext.h>\n#include \"sqltypes.h\"\n");
    writeFile(src / "firebird/Db.cpp", "#include <ibase.h>\n#include <firebird/Interface.h>\n");
    writeFile(src / "source/jet/File.h", "#include <mdbtools.h>\n");
    writeFile(src / "wizard/Builder.cpp",
              "#include <sql.h>\n#include \"sqlext.h\"\n#include <odbcinst.h>\n#include \"firebird/Db.h\"\n"
              "#include \"source/odbc/Handle.h\"\n");
    writeFile(src / "source/Other.cpp", "#include <firebird/Interface.h>\n#include <mdbtools.h>\n#include <sql.h>\n");
    writeFile(src / "source/sqlite/Db.cpp", "#include <sqlite3.h>\n#include <sqlext.h>\n#include <mysql.h>\n");
    const auto found = violations(src);
    const std::vector<std::string> expected = {
        "source/Other.cpp: #include <firebird/Interface.h>",
        "source/Other.cpp: #include <mdbtools.h>",
        "source/Other.cpp: #include <sql.h>",
        "source/sqlite/Db.cpp: #include <mysql.h>",
        "source/sqlite/Db.cpp: #include <sqlext.h>",
        "wizard/Builder.cpp: #include \"sqlext.h\"",
        "wizard/Builder.cpp: #include <odbcinst.h>",
        "wizard/Builder.cpp: #include <sql.h>",
    };
    ASSERT_EQ(found.size(), expected.size()) << ::testing::PrintToString(found);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(found[i].ends_with(expected[i])) << found[i] << " / " << expected[i];
    }
}
