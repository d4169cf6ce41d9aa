// The driver manager's lists of data sources and drivers, checked against its own command-line tool's reading
// of the same configuration (the configuration is left as it is: the driver manager keeps what it has read
// for the life of the process, so pointing it elsewhere would change what every later test connects to).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "source/odbc/OdbcDrivers.h"

namespace {

struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// The "[name]" lines "odbcinst -q <what>" prints, names only; nothing when it has none (or is missing).
std::vector<std::string> odbcinstNames(const char* what) {
    const std::string command = std::string("odbcinst -q ") + what + " 2>/dev/null";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::vector<std::string> names;
    if (!pipe) {
        return names;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            names.push_back(text.substr(1, text.size() - 2));
        }
    }
    return names;
}

}  // namespace

TEST(OdbcDrivers, ListsWhatTheDriverManagersOwnToolLists) {
    const auto expectedDrivers = odbcinstNames("-d");
    if (expectedDrivers.empty()) {
        GTEST_SKIP() << "odbcinst lists no driver on this machine";
    }
    EXPECT_EQ(tessel::source::odbc::driverNames(), expectedDrivers);

    auto sources = tessel::source::odbc::dataSourceNames();
    auto expectedSources = odbcinstNames("-s");
    std::sort(sources.begin(), sources.end());
    std::sort(expectedSources.begin(), expectedSources.end());
    EXPECT_EQ(sources, expectedSources);
}
