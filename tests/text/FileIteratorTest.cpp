#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/TempFolder.h"
#include "text/FileIterator.h"

using namespace tessel;
using tessel::testing::TempFolder;

namespace {

struct Fixture {
    TempFolder dir;
    Fixture() {
        dir.write("fbudf_setup.sql", "");
        dir.write("ib_udf_setup.sql", "");
        dir.write("readme.txt", "");
        dir.write("NoDot", "");
        dir.write(".hidden_setup.sql", "");
        std::filesystem::create_directory(dir.path() / "sub_setup.sql");
    }
};

}  // namespace

TEST(FileIterator, ListsMatchingNamesWithOrWithoutTheFolder) {
    Fixture f;
    const std::string folder = f.dir.path().string();
    std::vector<std::string> list{"earlier content"};
    ListFiles(list, folder, "*_setup.sql", 0, false);
    // With every attribute in the mask, hidden entries and folders that match are listed too.
    EXPECT_EQ(list,
              (std::vector<std::string>{".hidden_setup.sql", "fbudf_setup.sql", "ib_udf_setup.sql", "sub_setup.sql"}));

    std::vector<std::string> withSlash;
    ListFiles(withSlash, folder + "/", "*_setup.sql", 0, true);
    ListFiles(list, folder, "*_setup.sql", 0, true);
    EXPECT_EQ(list, withSlash);
    EXPECT_EQ(list[1], folder + "/fbudf_setup.sql");

    ListFiles(list, folder, "*.none", 0, true);
    EXPECT_TRUE(list.empty());
    ListFiles(list, folder + "/missing", "*.*", 0, true);
    EXPECT_TRUE(list.empty());
}

TEST(FileIterator, AttributeMaskAddsSpecialEntriesToOrdinaryFiles) {
    Fixture f;
    TKiteFileIterator it;
    it.Folder = f.dir.path().string();
    it.IncludeFolder = false;
    std::vector<std::string> list;

    it.GetFiles(list);  // "*.*" matches every name, dot or not, and the folder's own entries
    EXPECT_EQ(list, (std::vector<std::string>{".", "..", ".hidden_setup.sql", "NoDot", "fbudf_setup.sql",
                                              "ib_udf_setup.sql", "readme.txt", "sub_setup.sql"}));

    it.UseAttributes = true;
    it.Attributes = faArchive;
    it.Filter = "*_setup.sql";
    it.GetFiles(list);
    EXPECT_EQ(list, (std::vector<std::string>{"fbudf_setup.sql", "ib_udf_setup.sql"}));
    it.Attributes = faDirectory;
    it.GetFiles(list);
    EXPECT_EQ(list, (std::vector<std::string>{"fbudf_setup.sql", "ib_udf_setup.sql", "sub_setup.sql"}));
    it.Filter = ".h?dden*";
    it.GetFiles(list);
    EXPECT_TRUE(list.empty());
    it.Attributes = faHidden | faReadOnly;
    it.GetFiles(list);
    EXPECT_EQ(list, (std::vector<std::string>{".hidden_setup.sql"}));
}

TEST(FileIterator, EmptyFolderMeansTheCurrentFolder) {
    Fixture f;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(f.dir.path());
    std::vector<std::string> list;
    ListFiles(list, "", "*.txt", 0, true);
    std::filesystem::current_path(previous);
    EXPECT_EQ(list, (std::vector<std::string>{"readme.txt"}));
}
