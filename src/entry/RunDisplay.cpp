#include "entry/RunDisplay.h"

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
    if (progress.sourceTable != m_table) {
        m_table = progress.sourceTable;
        m_tableStarted = now;
    }
    if (m_mode != ProgressMode::Terminal) {
        return;  // off a terminal the engine's texts say it, one per line
    }
    const double seconds = std::chrono::duration<double>(now - m_tableStarted).count();
    // A few redraws a second are enough to watch; the last one of a table always shows.
    if (!progress.finished && now - m_lastDrawn < std::chrono::milliseconds(100)) {
        return;
    }
    m_lastDrawn = now;
    m_err << '\r' << fitted(terminalText(tableLine(progress, seconds)), m_width) << "\033[K";
    m_liveLine = true;
    if (progress.finished) {
        endLiveLine();
    }
    m_err.flush();
}

void RunDisplay::endLiveLine() {
    if (m_liveLine) {
        m_err << '\n';
        m_liveLine = false;
    }
}

void RunDisplay::finish() {
    stage(TRunStage::Finished);
    endLiveLine();
    m_err.flush();
}

}  // namespace tessel::cli
