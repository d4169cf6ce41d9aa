// The terminal display of tables loaded side by side: a line per running table, rewritten in place, and the
// line of a finished table kept above the others.

#include <gtest/gtest.h>

#include <sstream>

#include "convert/ConvertInfoUnit.h"
#include "entry/RunDisplay.h"

using namespace tessel;
using namespace tessel::cli;

namespace {

TTableProgress progress(const std::string& table, int64_t rows, bool finished = false) {
    TTableProgress p;
    p.sourceTable = table;
    p.targetTable = table;
    p.rowsRead = rows;
    p.rowsWritten = rows;
    p.rowsTotal = finished ? rows : -1;
    p.finished = finished;
    return p;
}

}  // namespace

TEST(RunDisplayTables, EachRunningTableHasALineAndAFinishedOneStays) {
    TConvertInfo info;
    std::ostringstream err;
    RunDisplay display(err, ProgressMode::Terminal, false, info, 120);
    display.table(progress("orders", 0));
    display.table(progress("lines", 0));
    EXPECT_EQ(err.str(),
              "\rorders  0 rows, 0 rows/s\x1b[K\rorders  0 rows, 0 rows/s\x1b[K\nlines  0 rows, 0 rows/s\x1b[K");
    err.str("");
    // The first table finishes: its last line stays at the top, the other is drawn below it, and the cursor goes
    // back up one line (not two) the next time.
    display.table(progress("orders", 10, true));
    const std::string finished = err.str();
    EXPECT_EQ(finished.rfind("\r\x1b[1A", 0), 0u) << finished;
    EXPECT_NE(finished.find("orders  10 rows"), std::string::npos) << finished;
    EXPECT_NE(finished.find("\nlines  0 rows"), std::string::npos) << finished;
    err.str("");
    display.table(progress("lines", 5, true));
    const std::string last = err.str();
    EXPECT_EQ(last.find("\x1b[1A"), std::string::npos) << last;
    EXPECT_EQ(last.substr(last.size() - 4), "\x1b[K\n") << last;
    EXPECT_EQ(last.find("orders"), std::string::npos) << last;
}
