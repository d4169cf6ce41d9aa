// Reads a 1,000,000-line CSV file through the text backend and compares the rate with `wc -l` on the same
// file, the floor of reading it at all. Also reports how much the peak memory grew while reading.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include "source/Source.h"

// Counts heap allocations, to show that reading rows allocates nothing per row.
static std::atomic<long> g_allocations{0};
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kLines = 1000000;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void writeFiles(const std::filesystem::path& folder) {
    std::ofstream ini(folder / "Schema.ini", std::ios::binary);
    ini << "[file.csv]\r\nFormat=CSVDelimited\r\nFirstRowHasNames=True\r\nCol1=Id Integer\r\n"
           "Col2=Customer Char Width 40\r\nCol3=Amount Currency\r\nCol4=Placed DateTime\r\nCol5=Ratio Float\r\n"
           "Col6=Paid Bit\r\nCol7=Note Char Width 60\r\n";
    std::ofstream csv(folder / "file.csv", std::ios::binary);
    csv << "Id,Customer,Amount,Placed,Ratio,Paid,Note\r\n";
    std::string line;
    for (long i = 1; i < kLines; ++i) {
        line = std::to_string(i) + ",Customer " + std::to_string(i % 977) + "," + std::to_string(i % 100000) + "." +
               std::to_string(10 + i % 90) + ",2003-" + std::to_string(1 + i % 12) + "-" + std::to_string(1 + i % 28) +
               " 12:" + std::to_string(10 + i % 50) + ":00," + std::to_string(i % 1000) + ".125," +
               (i % 2 ? "true" : "false") + ",";
        // Every tenth row has a quoted note with a separator and doubled quotes; some notes are empty (NULL).
        if (i % 10 == 0) {
            line += "\"Note, with \"\"quotes\"\" " + std::to_string(i) + "\"";
        } else if (i % 7 != 0) {
            line += "plain note";
        }
        line += "\r\n";
        csv << line;
    }
}

}  // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tessel_text_bench_" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{folder};

    writeFiles(folder);
    const auto file = folder / "file.csv";
    std::cout << "file: " << kLines << " lines, " << std::filesystem::file_size(file) / (1024 * 1024) << " MiB\n";

    auto start = Clock::now();
    const std::string command = "wc -l < '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    long counted = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%ld", &counted) != 1) {
        std::cerr << "wc -l failed\n";
        return 1;
    }
    pclose(pipe);
    const double wcSeconds = secondsSince(start);

    const long rssBefore = peakRssKb();
    const long allocationsBefore = g_allocations;
    start = Clock::now();
    auto connection = tessel::source::openConnection(
        "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};"
        "Extensions List=.csv\nDBQ=" +
        folder.string() + ";DefaultDir=" + folder.string() + ";FIL=text;");
    auto rows = connection->execute("SELECT * FROM [file.csv]");
    long count = 0;
    long long checksum = 0;
    for (; !rows->eof(); rows->moveNext()) {
        ++count;
        checksum += rows->field(0).value.intValue() + static_cast<long long>(rows->field(6).value.isNull());
    }
    const double readSeconds = secondsSince(start);
    const long rssGrowth = peakRssKb() - rssBefore;
    const long allocations = g_allocations - allocationsBefore;

    std::printf("wc -l:        %ld lines in %.3f s, %.0f lines/s\n", counted, wcSeconds, counted / wcSeconds);
    std::printf("text backend: %ld rows in %.3f s, %.0f rows/s (checksum %lld)\n", count, readSeconds,
                count / readSeconds, checksum);
    std::printf("ratio: the backend takes %.1f times as long as wc -l\n", readSeconds / wcSeconds);
    std::printf("peak memory grew by %ld KiB while reading; %ld heap allocations for %ld rows\n", rssGrowth,
                allocations, count);
    return count == kLines - 1 ? 0 : 1;
}
