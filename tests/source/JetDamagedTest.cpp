// Damaged copies of northwind.mdb: bytes flipped, pages zeroed, the file cut short. Each copy is opened, listed,
// described and read whole under tight limits; each ends with its data or with an error that names the file,
// and none crashes the test, hangs or grows without end.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "source/Source.h"
#include "source/jet/JetBackend.h"
#include "source/jet/JetWarnings.h"
#include "support/TempFolder.h"

using namespace tessel::source;
using tessel::testing::TempFolder;

namespace {

const std::string kNorthwind = TESSEL_FIXTURE_DIR "/northwind.mdb";
constexpr size_t kPageSize = 2048;  // Jet 3

// Tight enough for a test run, wide enough for the sound file under the sanitizers.
jet::JetLimits testLimits() {
    jet::JetLimits limits;
    limits.memoryBytes = uint64_t{512} << 20;
    limits.cpuSeconds = 3;
    limits.waitSeconds = 10;
    return limits;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything a migration takes from a file, as one text: tables, their descriptions and every row.
std::string readWhole(const std::string& path) {
    auto catalog = jet::openJetCatalog(path, testLimits());
    std::string text;
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        const Table& table = catalog->table(i);
        text += "\n" + table.type() + " " + table.name() + ":";
        for (const auto& column : table.columns()) {
            text += " " + column.name + "/" + std::to_string(column.type);
        }
        for (const auto& index : table.indexes()) {
            text += " index " + index.name;
        }
        for (const auto& key : table.keys()) {
            text += " key " + key.name + "->" + key.relatedTable;
        }
        if (table.type() == "LINK") {
            continue;
        }
        auto rows = catalog->connection().execute("SELECT * FROM [" + table.name() + "]");
        for (; !rows->eof(); rows->moveNext()) {
            text += "\n";
            for (size_t f = 0; f < rows->fieldCount(); ++f) {
                const Variant& value = rows->field(f).value;
                value.appendText(text);
                if (value.kind() == Variant::Kind::DateTime) {
                    try {
                        (void)value.dateTimeValue();
                    } catch (const tessel::Exception& e) {
                        // A date no target holds: a row error of the pump, quoting the value.
                        text += " (" + e.message() + ")";
                    }
                }
                text += "|";
            }
        }
    }
    return text;
}

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Under the sanitizers every start of the reader costs a tenth of a second and more: fewer files there.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kMostFilesPerRun = 30;
#else
constexpr unsigned kMostFilesPerRun = 1000;
#endif

enum class Damage { FlipEarlyPages, FlipAnywhere, ZeroOrCut };

// A way of damaging the file and the seeds it is tried with.
struct DamageRun {
    Damage kind;
    unsigned firstSeed;
    unsigned files;
};

class DamagedJetFiles : public ::testing::TestWithParam<DamageRun> {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kNorthwind)) {
            GTEST_SKIP() << "the fixture " << kNorthwind << " is absent";
        }
    }
};

std::string damage(std::string bytes, Damage kind, unsigned seed) {
    std::mt19937 random(seed * 7919 + static_cast<unsigned>(kind));
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    switch (kind) {
        case Damage::FlipEarlyPages:
            // The header and the catalog's own pages: where libmdb trusts the file most.
            for (size_t n = 1 + below(32); n > 0; --n) {
                bytes[below(16 * kPageSize)] = static_cast<char>(below(256));
            }
            break;
        case Damage::FlipAnywhere:
            for (size_t n = 1 + below(64); n > 0; --n) {
                bytes[below(bytes.size())] = static_cast<char>(below(256));
            }
            break;
        case Damage::ZeroOrCut: {
            const size_t page = below(bytes.size() / kPageSize);
            if (below(2) == 0) {
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * kPageSize), kPageSize, '\0');
            } else {
                bytes.resize(page * kPageSize + below(kPageSize));
            }
            break;
        }
    }
    return bytes;
}

TEST_P(DamagedJetFiles, EndWithTheirDataOrAnErrorNamingTheFile) {
    const DamageRun run = GetParam();
    const std::string original = readBytes(kNorthwind);
    const std::string expected = readWhole(kNorthwind);
    TempFolder folder;
    const std::string path = folder.file("damaged copy.mdb");
    std::map<std::string, int> outcomes;
    for (unsigned seed = run.firstSeed; seed < run.firstSeed + std::min(run.files, kMostFilesPerRun); ++seed) {
        folder.write("damaged copy.mdb", damage(original, run.kind, seed));
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto started = std::chrono::steady_clock::now();
        try {
            outcomes[readWhole(path) == expected ? "same data" : "other data"]++;
        } catch (const SourceError& e) {
            const std::string message = e.message();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            const size_t detail = message.find("damaged or not an Access database: " + path + ": ");
            const std::string key = detail != std::string::npos ? message.substr(detail + 37 + path.size()) : message;
            outcomes[key.substr(0, std::min<size_t>(key.find_first_of("0123456789\n"), 60))]++;
        }
        // The reader's limits bound every request; the wait for an answer is the longest.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    }
    for (const auto& [outcome, count] : outcomes) {
        std::printf("%4d  %s\n", count, outcome.c_str());
    }
    // Whatever the reader met, this process took nothing of it: its own memory stays small.
    EXPECT_LT(peakResidentKilobytes(), 1024 * 1024);
}

std::string damageName(const ::testing::TestParamInfo<DamageRun>& info) {
    switch (info.param.kind) {
        case Damage::FlipEarlyPages:
            return "FlipEarlyPages";
        case Damage::FlipAnywhere:
            return "FlipAnywhere";
        case Damage::ZeroOrCut:
            break;
    }
    return "ZeroOrCut";
}

// Seeds 293 and 152 crash libmdb (a SEGV in the catalog read, an abort on a cut page).
INSTANTIATE_TEST_SUITE_P(Northwind, DamagedJetFiles,
                         ::testing::Values(DamageRun{Damage::FlipEarlyPages, 221, 90},
                                           DamageRun{Damage::FlipAnywhere, 1, 90},
                                           DamageRun{Damage::ZeroOrCut, 101, 90}),
                         damageName);

TEST(DamagedJetFile, AReaderThatCrashesIsAClearErrorAndTheNextFileStillOpens) {
    if (!std::filesystem::exists(kNorthwind)) {
        GTEST_SKIP() << "the fixture " << kNorthwind << " is absent";
    }
    TempFolder folder;
    const std::string path = folder.write("crash.mdb", damage(readBytes(kNorthwind), Damage::FlipEarlyPages, 293));
    try {
        readWhole(path);
        ADD_FAILURE() << "the damaged file was read";
    } catch (const SourceError& e) {
        // A SEGV in the normal build; the sanitizers end the reader with their own status.
        EXPECT_NE(e.message().find("The file is damaged or not an Access database: " + path + ": the reader "),
                  std::string::npos)
            << e.message();
    }
    EXPECT_EQ(jet::openJetCatalog(kNorthwind, testLimits())->tableCount(), 19u);
}

TEST(DamagedJetFile, ADateNoTargetHoldsArrivesAsItsNumberAndFailsWhereItIsTaken) {
    if (!std::filesystem::exists(kNorthwind)) {
        GTEST_SKIP() << "the fixture " << kNorthwind << " is absent";
    }
    // The raw bytes of the first order's date, wherever they first occur in the file, become 1e300.
    double orderDate = 0;
    {
        auto connection = jet::openJetConnection(kNorthwind, testLimits());
        auto rows = connection->execute("SELECT * FROM Orders");
        orderDate = rows->field("OrderDate").value.toDouble();
    }
    std::string bytes = readBytes(kNorthwind);
    const size_t at = bytes.find(std::string_view(reinterpret_cast<const char*>(&orderDate), sizeof orderDate));
    ASSERT_NE(at, std::string::npos);
    const double damaged = 1e300;
    bytes.replace(at, sizeof damaged, reinterpret_cast<const char*>(&damaged), sizeof damaged);
    TempFolder folder;
    const std::string text = readWhole(folder.write("date.mdb", bytes));
    EXPECT_NE(text.find("1e+300 (The date value 1e+300 (days from 1899-12-30) is no date of the years 1 to 9999)|"),
              std::string::npos);
}

TEST(DamagedJetFile, TheReadersMemoryLimitEndsIt) {
    if (!std::filesystem::exists(kNorthwind)) {
        GTEST_SKIP() << "the fixture " << kNorthwind << " is absent";
    }
    jet::JetLimits limits = testLimits();
    limits.memoryBytes = 4 << 20;  // less than the reader's own program takes
    try {
        (void)jet::openJetCatalog(kNorthwind, limits);
        ADD_FAILURE() << "the reader ran within 4 MB";
    } catch (const SourceError& e) {
        EXPECT_NE(e.message().find("The file is damaged or not an Access database: " + kNorthwind + ": the reader "),
                  std::string::npos)
            << e.message();
    }
}

// The Northwind copies below damage fixed pages: the numbers are those of the fixture, checked where they are
// used. Jet 3 data pages start with type 1 and name the page of their table's definition at offset 4.
constexpr size_t kOrderDetailsDefinition = 415;
constexpr size_t kOrderDetailsDataPage = 462;  // 78 of the table's 2,155 rows
constexpr size_t kCatalogDefinition = 2;
constexpr size_t kAccessObjectsDefinition = 996;

bool isDataPageOf(const std::string& bytes, size_t page, size_t definition) {
    uint32_t owner = 0;
    std::memcpy(&owner, bytes.data() + page * kPageSize + 4, sizeof owner);
    return bytes[page * kPageSize] == 1 && owner == definition;
}

void zeroPage(std::string& bytes, size_t page) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * kPageSize), kPageSize, '\0');
}

class DamagedNorthwind : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kNorthwind)) {
            GTEST_SKIP() << "the fixture " << kNorthwind << " is absent";
        }
        m_bytes = readBytes(kNorthwind);
    }
    std::string m_bytes;
    TempFolder m_folder;
};

// The rows of one table up to its end, and the error that ended them ("" when none).
std::pair<int64_t, std::string> readRows(Connection& connection, const std::string& table) {
    int64_t rows = 0;
    try {
        for (auto set = connection.execute("SELECT * FROM [" + table + "]"); !set->eof(); set->moveNext()) {
            ++rows;
        }
    } catch (const SourceError& e) {
        return {rows, e.message()};
    }
    return {rows, ""};
}

TEST_F(DamagedNorthwind, ATableThatYieldsFewerRowsThanItsDefinitionHoldsFailsNamingBoth) {
    ASSERT_TRUE(isDataPageOf(m_bytes, kOrderDetailsDataPage, kOrderDetailsDefinition));
    zeroPage(m_bytes, kOrderDetailsDataPage);
    const std::string path = m_folder.write("zeroed page.mdb", m_bytes);
    auto catalog = jet::openJetCatalog(path, testLimits());

    const auto [rows, error] = readRows(catalog->connection(), "Order Details");
    EXPECT_EQ(rows, 2155 - 78);  // the rows that were there reach the row set, then the table fails
    EXPECT_NE(error.find("The table \"Order Details\" in \"" + path +
                         "\" is damaged: its definition holds 2155 rows, "
                         "but 2077 were read"),
              std::string::npos)
        << error;
    // libmdb's own complaint is part of the error, not of the terminal.
    EXPECT_NE(error.find("page 462 from map doesn't match"), std::string::npos) << error;

    // The single-column read behind MAX() reads the same rows and fails alike.
    EXPECT_THROW(catalog->connection().execute("SELECT MAX([OrderID]) FROM [Order Details]"), SourceError);
    // The other tables are whole and read as before.
    EXPECT_EQ(readRows(catalog->connection(), "Orders"), std::make_pair(int64_t{830}, std::string()));
}

TEST_F(DamagedNorthwind, AFileCutShortOrWithADamagedCatalogIsDamagedNotEmpty) {
    ASSERT_TRUE(isDataPageOf(m_bytes, 18, kCatalogDefinition));
    ASSERT_TRUE(isDataPageOf(m_bytes, 713, kCatalogDefinition));
    struct Case {
        const char* name;
        std::string bytes;
        const char* detail;
    };
    std::string firstCatalogPage = m_bytes;
    zeroPage(firstCatalogPage, 18);
    std::string lastCatalogPage = m_bytes;
    zeroPage(lastCatalogPage, 713);
    const Case cases[] = {
        {"cut within a page", m_bytes.substr(0, 30000),
         "its size, 30000 bytes, is no whole number of its 2048-byte pages"},
        {"cut after the catalog's definition", m_bytes.substr(0, 16 * kPageSize),
         "its catalog holds 106 objects, but 0 could be read"},
        {"cut within the catalog", m_bytes.substr(0, 700 * kPageSize),
         "its catalog holds 106 objects, but 88 could be read"},
        {"cut after the catalog", m_bytes.substr(0, 900 * kPageSize),
         "its catalog places table \"MSysAccessObjects\" on page 996 of 900"},
        {"first catalog page zeroed", firstCatalogPage, "its catalog holds 106 objects, but 81 could be read"},
        {"last catalog page zeroed", lastCatalogPage, "its catalog holds 106 objects, but 88 could be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.write("damaged.mdb", c.bytes);
        try {
            auto catalog = jet::openJetCatalog(path, testLimits());
            ADD_FAILURE() << "opened with " << catalog->tableCount() << " tables";
        } catch (const SourceError& e) {
            EXPECT_NE(e.message().find("The file is damaged or not an Access database: " + path + ": " + c.detail),
                      std::string::npos)
                << e.message();
        }
    }
}

TEST_F(DamagedNorthwind, LibrarysComplaintsAreKeptBoundedInTheTablesError) {
    // Every data page of one large table zeroed: libmdb complains once per page, some 29 KB in all.
    size_t zeroed = 0;
    for (size_t page = 0; page < m_bytes.size() / kPageSize; ++page) {
        if (isDataPageOf(m_bytes, page, kAccessObjectsDefinition)) {
            zeroPage(m_bytes, page);
            ++zeroed;
        }
    }
    ASSERT_EQ(zeroed, 339u);
    const std::string path = m_folder.write("many complaints.mdb", m_bytes);
    auto connection = jet::openJetConnection(path, testLimits());
    const auto [rows, error] = readRows(*connection, "MSysAccessObjects");
    EXPECT_EQ(rows, 0);
    EXPECT_NE(error.find("its definition holds 2705 rows, but 0 were read; libmdb complained while reading its rows:\n"
                         "warning: page 999 from map doesn't match"),
              std::string::npos)
        << error;
    // The first lines whole, then how much was left out: the lines kept and those left out make all 339.
    EXPECT_LT(error.size(), jet::WarningLog::kKeptBytes + 512);
    const size_t kept = static_cast<size_t>(std::count(error.begin(), error.end(), '\n')) - 1;
    EXPECT_NE(error.find("\n(" + std::to_string(339 - kept) + " more lines, "), std::string::npos) << error;
    // The reader is sound still: the next table reads whole.
    EXPECT_EQ(readRows(*connection, "Shippers"), std::make_pair(int64_t{3}, std::string()));
}

TEST_F(DamagedNorthwind, AnOleValueCutShortByALostPageFailsNamingItsColumn) {
    // A page in the middle of the chain that holds a picture of Categories: libmdb stops at it.
    constexpr size_t kPicturePage = 30;
    ASSERT_EQ(m_bytes.substr(kPicturePage * kPageSize + 4, 4), "LVAL");
    zeroPage(m_bytes, kPicturePage);
    const std::string path = m_folder.write("lost picture page.mdb", m_bytes);
    auto connection = jet::openJetConnection(path, testLimits());
    const auto [rows, error] = readRows(*connection, "Categories");
    EXPECT_LT(rows, 8);
    EXPECT_NE(error.find(path + ": the value of column \"Picture\" in table \"Categories\" holds "), std::string::npos)
        << error;
}

// The reader processes this test process started, found through /proc.
std::vector<int> childProcesses() {
    std::vector<int> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (int pid = 0; in >> pid;) {
            children.push_back(pid);
        }
    }
    return children;
}

TEST_F(DamagedNorthwind, AReaderThatStopsAnsweringIsEndedAtItsDeadline) {
    jet::JetLimits limits = testLimits();
    limits.waitSeconds = 1;
    const std::vector<int> before = childProcesses();
    auto connection = jet::openJetConnection(kNorthwind, limits);
    int reader = 0;
    for (int pid : childProcesses()) {
        if (std::find(before.begin(), before.end(), pid) == before.end()) {
            reader = pid;
        }
    }
    ASSERT_GT(reader, 0);
    ASSERT_EQ(::kill(reader, SIGSTOP), 0);  // a reader caught in a loop that costs no processor time
    const auto started = std::chrono::steady_clock::now();
    const auto [rows, error] = readRows(*connection, "Orders");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(error, "The file is damaged or not an Access database: " + kNorthwind +
                         ": the reader gave no answer within 1 s while reading table \"Orders\"");
    // The stopped reader was ended, not left behind.
    const std::vector<int> after = childProcesses();
    EXPECT_EQ(std::find(after.begin(), after.end(), reader), after.end());
}

}  // namespace
