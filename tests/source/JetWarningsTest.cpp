// The bounded log of what libmdb writes on the reader's standard streams.

#include <gtest/gtest.h>

#include "source/jet/JetWarnings.h"

using tessel::source::jet::WarningLog;

namespace {

std::string fedInPieces(const std::string& bytes, size_t piece) {
    WarningLog log;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        log.append(std::string_view(bytes).substr(at, piece));
    }
    return log.summary();
}

TEST(JetWarnings, KeepsWholeLinesUpToItsLimitAndCountsTheRestHoweverTheBytesArrive) {
    // 100-byte lines: 40 fit in 4096 bytes, the 41st is cut at the limit and left out whole.
    const std::string line = std::string(99, 'w') + "\n";
    std::string bytes;
    for (int i = 0; i < 50; ++i) {
        bytes += line;
    }
    bytes += "unfinished";
    std::string kept;
    for (int i = 0; i < 40; ++i) {
        kept += line;
    }
    kept.pop_back();
    const std::string expected = kept + "\n(11 more lines, 1010 bytes, left out)";
    for (size_t piece : {size_t{1}, size_t{7}, size_t{100}, size_t{4096}, bytes.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(fedInPieces(bytes, piece), expected);
    }
}

TEST(JetWarnings, EscapesWhatATerminalWouldActOnAndStartsAfreshWhenCleared) {
    WarningLog log;
    EXPECT_TRUE(log.empty());
    log.append("table \x1b]0;title\x07 name\r\xc3\xa4\n");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.summary(), "table \\x1B]0;title\\x07 name\\x0D\\xC3\\xA4");

    log.append(std::string(WarningLog::kKeptBytes, 'x'));  // one line longer than the limit: left out whole
    EXPECT_EQ(log.summary(), "table \\x1B]0;title\\x07 name\\x0D\\xC3\\xA4\n(1 more line, 4096 bytes, left out)");
    log.clear();
    EXPECT_TRUE(log.empty());
    log.append("one\n");
    EXPECT_EQ(log.summary(), "one");
}

}  // namespace
