#include "entry/RunDisplay.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "convert/ConvertInfoUnit.h"
#include "core/Strings.h"
#include "migrate/RunPace.h"

namespace tessel::cli {

namespace {

// The start of text with at most `width` characters (a line wider than the terminal would wrap and could
// not be rewritten in place).
std::string fitted(const std::string& text, size_t width) {
    return utf8Length(text) <= width ? text : utf8LeftBytes(text, width);
}

}  // namespace

RunDisplay::RunDisplay(std::ostream& err, ProgressMode mode, bool verbose, const TConvertInfo& info, int terminalWidth)
    : m_err(err),
      m_mode(mode),
      m_verbose(verbose),
      m_info(info),
      m_width(terminalWidth > 10 ? static_cast<size_t>(terminalWidth) - 1 : 79) {}

std::string RunDisplay::tableLine(const TTableProgress& p, double seconds) {
    char text[160];
    std::snprintf(text, sizeof text, "  %lld rows, %.0f rows/s", static_cast<long long>(p.rowsRead),
                  RowsPerSecond(p.rowsRead, seconds));
    std::string line = p.sourceTable + text;
    if (p.rowsFailed > 0) {
        line += ", " + std::to_string(p.rowsFailed) + " failed";
    }
    if (const auto fraction = TableFraction(p)) {
        std::snprintf(text, sizeof text, ", %.0f%%", *fraction * 100);
        line += text;
        if (const auto left = SecondsLeft(seconds, *fraction); left && !p.finished) {
            line += ", ETA " + DurationText(*left);
        }
    }
    if (p.finished) {
        line += ", done in " + DurationText(seconds);
    }
    return line;
}

void RunDisplay::feedback(const std::string& text) {
    if (m_mode == ProgressMode::Quiet || (m_mode == ProgressMode::Terminal && IsBatchCommitText(text))) {
        return;
    }
    endLiveLine();
    m_err << terminalText(text) << std::endl;
}

void RunDisplay::stage(TRunStage stage) {
    if (m_finished) {
        return;
    }
    const auto now = Clock::now();
    if (!m_stageSeconds.empty()) {
        m_stageSeconds.back().second = std::chrono::duration<double>(now - m_stageStarted).count();
    }
    m_stageStarted = now;
    if (stage == TRunStage::Finished) {
        m_finished = true;
        m_totalSeconds = std::chrono::duration<double>(now - m_started).count();
        return;
    }
    m_stageSeconds.emplace_back(stage, 0.0);
    if (m_verbose && m_mode != ProgressMode::Quiet) {
        showStatements(stage);
    }
}

void RunDisplay::showStatements(TRunStage stage) {
    const std::string_view word = RunStageTagWord(stage);
    if (word.empty()) {
        return;
    }
    endLiveLine();
    for (const TScript& script : m_info.Scripts()) {
        if (script.tag.compare(0, word.size(), word) == 0) {
            m_err << "-- " << terminalText(script.tag) << "\n" << terminalText(join(script.lines, "\n"), true) << "\n";
        }
    }
    m_err.flush();
}

void RunDisplay::table(const TTableProgress& progress) {
    const auto now = Clock::now();
    // Tables loaded side by side report in turns: each keeps its own line and its own start.
    auto live = std::find_if(m_live.begin(), m_live.end(),
                             [&](const LiveTable& t) { return t.progress.sourceTable == progress.sourceTable; });
    const bool added = live == m_live.end();
    if (added) {
        m_live.push_back({now, progress});
        live = m_live.end() - 1;
    } else {
        live->progress = progress;
    }
    if (m_mode != ProgressMode::Terminal) {
        if (progress.finished) {
            m_live.erase(live);
        }
        return;  // off a terminal the engine's texts say it, one per line
    }
    // A few redraws a second are enough to watch; the last one of a table always shows.
    if (!progress.finished && !added && now - m_lastDrawn < std::chrono::milliseconds(100)) {
        return;
    }
    m_lastDrawn = now;
    // Back to the first live line, then the lines of the tables that finished (they stay), then one line per
    // table still running, rewritten in place.
    m_err << '\r';
    if (m_liveLines > 1) {
        m_err << "\033[" << (m_liveLines - 1) << 'A';
    }
    std::vector<std::string> lines;
    size_t finished = 0;
    if (progress.finished) {
        lines.push_back(tableLine(live->progress, std::chrono::duration<double>(now - live->started).count()));
        m_live.erase(live);
        finished = 1;
    }
    for (const LiveTable& t : m_live) {
        lines.push_back(tableLine(t.progress, std::chrono::duration<double>(now - t.started).count()));
    }
    for (size_t k = 0; k < lines.size(); ++k) {
        m_err << (k == 0 ? "" : "\n") << fitted(terminalText(lines[k]), m_width) << "\033[K";
    }
    const size_t drawn = lines.size() - finished;
    if (finished > 0 && drawn == 0) {
        m_err << '\n';
    }
    if (lines.size() < m_liveLines) {
        m_err << "\033[J";  // fewer lines than before: the rest of the old ones go
    }
    m_liveLines = drawn;
    m_err.flush();
}

void RunDisplay::endLiveLine() {
    if (m_liveLines > 0) {
        m_err << '\n';
        m_liveLines = 0;
    }
}

void RunDisplay::finish() {
    stage(TRunStage::Finished);
    endLiveLine();
    m_err.flush();
}

}  // namespace tessel::cli
