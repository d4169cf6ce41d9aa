// A damaged Access file through a whole migration and its verification: the table that lost rows fails, both
// commands say so in their exit status, and the rest of the file still migrates and matches.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ChildProcess.h"
#include "EntryTestSupport.h"
#include "support/TargetRows.h"

using namespace tessel::test;
namespace fs = std::filesystem;

namespace {

constexpr size_t kPageSize = 2048;
// A data page of "Order Details" in the fixture (its definition is on page 415): 78 of the table's 2,155 rows.
constexpr size_t kOrderDetailsDataPage = 462;

TEST(CliDamagedAccess, ATableThatLostRowsFailsTheRunNamingTheTableAndBothCounts) {
    const fs::path fixture = fs::path(TESSEL_FIXTURE_DIR) / "northwind.mdb";
    if (!fs::exists(fixture)) {
        GTEST_SKIP() << "fixture " << fixture << " is absent";
    }
    TempFolder folder;
    std::string bytes = fileBytes(fixture);
    uint32_t owner = 0;
    std::memcpy(&owner, bytes.data() + kOrderDetailsDataPage * kPageSize + 4, sizeof owner);
    ASSERT_EQ(bytes[kOrderDetailsDataPage * kPageSize], 1);
    ASSERT_EQ(owner, 415u);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(kOrderDetailsDataPage * kPageSize), kPageSize, '\0');
    const fs::path damaged = folder.path() / "damaged.mdb";
    writeFile(damaged, bytes);

    auto cli = [&](const std::vector<std::string>& args) {
        auto r = runChild(tessel::programFolder() / "tessel-cli", args, privateEnvironment(folder.path()),
                          folder.path(), 120);
        EXPECT_FALSE(r.timedOut) << r.err;
        return r;
    };
    auto init = cli({"init", "--target", "damaged.fdb", "--access", damaged.string(), "damaged.tessel.sql"});
    ASSERT_EQ(init.exitStatus, 0) << init.out << init.err;
    auto run = cli({"run", "damaged.tessel.sql"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("No errors."), std::string::npos) << run.out;
    const size_t line = run.out.find("[Order Details]          2077 ");
    ASSERT_NE(line, std::string::npos) << run.out;
    EXPECT_NE(run.out.substr(line, run.out.find('\n', line) - line).find("(table failed)"), std::string::npos)
        << run.out;
    // The failure in the error report names both counts and carries libmdb's complaint, which no longer
    // reaches the terminal on its own.
    const std::string report = fileBytes(folder.path() / "damaged.tessel_errors.txt");
    EXPECT_NE(report.find("The table \"Order Details\" in \"" + damaged.string() +
                          "\" is damaged: its definition holds 2155 rows, but 2077 were read"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("page 462 from map doesn't match"), std::string::npos) << report;
    EXPECT_EQ(run.err.find("doesn't match"), std::string::npos) << run.err;
    // The verification cannot take the damaged table for proven either.
    auto verify = cli({"verify", "damaged.tessel.sql"});
    EXPECT_EQ(verify.exitStatus, 1) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("[Order Details]: not compared: The table \"Order Details\" in \"" + damaged.string() +
                              "\" is damaged: its definition holds 2155 rows, but 2077 were read"),
              std::string::npos)
        << verify.out;
    EXPECT_NE(verify.out.find("8 of 8 tables compared match; 1 table not compared."), std::string::npos) << verify.out;
    // Every other table is whole.
    const std::string target = (folder.path() / "damaged.fdb").string();
    EXPECT_EQ(tessel::testing::readRows(target, 3, "SELECT COUNT(*) FROM Orders").at(0).at(0), "830");
}

}  // namespace
