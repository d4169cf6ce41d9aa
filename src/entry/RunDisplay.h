#pragma once

// What tessel-cli shows while a migration runs, on standard error.

#include <chrono>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "migrate/RunProgress.h"

namespace tessel {
class TConvertInfo;
}

namespace tessel::cli {

enum class ProgressMode {
    Quiet,     // nothing while it runs: the summary and errors only
    Lines,     // the engine's progress texts, one per line (pipes, CI logs)
    Terminal,  // stage texts, and one line per running table rewritten in place with rows, rows/s, % and ETA
};

class RunDisplay {
  public:
    // verbose: each stage also shows the statements it runs.
    RunDisplay(std::ostream& err, ProgressMode mode, bool verbose, const TConvertInfo& info, int terminalWidth = 80);

    void feedback(const std::string& text);
    void stage(TRunStage stage);
    void table(const TTableProgress& progress);
    // Closes the stage timing and any half-written line.
    void finish();

    // How long each stage took, in the order they ran.
    const std::vector<std::pair<TRunStage, double>>& stageSeconds() const { return m_stageSeconds; }
    // From the display's start to finish() or the end of the last stage.
    double totalSeconds() const { return m_totalSeconds; }

    // The live line of a table: name, rows, rows/s, and % and ETA where the total or the read fraction is known.
    static std::string tableLine(const TTableProgress& progress, double seconds);

  private:
    using Clock = std::chrono::steady_clock;
    void endLiveLine();
    void showStatements(TRunStage stage);

    std::ostream& m_err;
    ProgressMode m_mode;
    bool m_verbose;
    const TConvertInfo& m_info;
    size_t m_width;
    Clock::time_point m_started = Clock::now();
    Clock::time_point m_stageStarted = m_started;
    Clock::time_point m_lastDrawn{};
    // The tables that report and have not finished, in the order they began, each with its start.
    struct LiveTable {
        Clock::time_point started;
        TTableProgress progress;
    };
    std::vector<LiveTable> m_live;
    size_t m_liveLines = 0;  // the live lines on the terminal, the cursor at the end of the last
    std::vector<std::pair<TRunStage, double>> m_stageSeconds;
    bool m_finished = false;
    double m_totalSeconds = 0;
};

}  // namespace tessel::cli
