/*
 * Keeps per-table and overall progress of a migration run from stage, table and end reports, and
 * turns it into the page's texts, permille bar values and bar look. Reports must come in time
 * order: each one sets the current time, and stage and table reports mark when data loading began
 * and ended. ended overwrites table counts with the outcome's and collects a capped number of
 * error causes per table and for the run. The text and bar methods only read this state.
 */
#include "wizard/RunProgressModel.h"

#include <algorithm>
#include <cmath>

#include "migrate/RunPace.h"

namespace tessel::wizard {

namespace {

// An engine's message spreads over lines; the list gives it one.
std::string oneLine(const std::string& text) {
    // Each run of CR, LF or tab becomes one space, never leading, and trailing spaces are cut:
    // "a\n\tb\n" becomes "a b".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t') {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

RunCause causeOf(const TRunError& error) {
    // Message and row are flattened to one line for the list, and text is kept as it came.
    return {oneLine(error.message), oneLine(error.row), error.text};
}

int permilleOf(double fraction) {
    // The fraction is clamped to 0..1 and then truncated: 0.4567 gives 456, and any negative gives
    // 0.
    return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000);
}

std::string rowsWord(int64_t n) {
    return n == 1 ? " row" : " rows";
}

}  // namespace

std::string RunTableState::status(bool runEnded) const {
    if (kept) {
        return "kept";
    }
    if (tableFailed) {
        return "table failed";
    }
    if (finished) {
        return rowsFailed > 0 ? "done, rows failed" : "done";
    }
    return runEnded ? "not finished" : "loading";
}

RunProgressModel::RunProgressModel(int tablesTotal) : m_tablesTotal(std::max(tablesTotal, 0)) {}

void RunProgressModel::stage(TRunStage stage, double seconds) {
    m_now = seconds;
    m_stage = stage;
    // Only the first Data report sets the start. The first later stage closes the data span, but
    // only once it has a start.
    if (stage == TRunStage::Data && !m_dataStarted) {
        m_dataStarted = seconds;
    }
    if (stage > TRunStage::Data && m_dataStarted && !m_dataEnded) {
        m_dataEnded = seconds;
    }
}

RunTableState& RunProgressModel::stateOf(const std::string& table) {
    // The table a report is about is nearly always the last one begun.
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) {
        if (it->table == table) {
            return *it;
        }
    }
    m_tables.emplace_back().table = table;
    m_tableStarted.push_back(m_now);
    return m_tables.back();
}

void RunProgressModel::table(const TTableProgress& progress, double seconds) {
    m_now = seconds;
    // A table report marks the data start even when no Data stage report came before it.
    if (!m_dataStarted) {
        m_dataStarted = seconds;
    }
    // Tested before stateOf, which would add the table and make every name look known.
    const bool isNew = std::none_of(m_tables.begin(), m_tables.end(),
                                    [&](const RunTableState& t) { return t.table == progress.sourceTable; });
    RunTableState& state = stateOf(progress.sourceTable);
    // Every table with rows reports before its first row; one whose first report is its last, with rows, was
    // loaded by the run this one resumes.
    if (isNew && progress.finished && progress.rowsRead > 0) {
        state.kept = true;
    }
    state.targetTable = progress.targetTable;
    state.rowsRead = progress.rowsRead;
    state.rowsWritten = progress.rowsWritten;
    state.rowsFailed = progress.rowsFailed;
    state.rowsTotal = progress.rowsTotal;
    // -1 stands for an unknown fraction, which the percent and bar methods skip.
    state.fraction = TableFraction(progress).value_or(-1);
    // Once finished, a table stays finished even if a later report says otherwise.
    state.finished = state.finished || progress.finished;
}

void RunProgressModel::ended(const TMigrationOutcome& outcome, double seconds) {
    m_now = seconds;
    // A run that ends during data loading closes the data span at its end time.
    if (m_dataStarted && !m_dataEnded) {
        m_dataEnded = seconds;
    }
    m_ended = true;
    m_runFailed = outcome.failure.has_value();
    m_stopped = outcome.stopped.has_value();
    for (const TTableResult& result : outcome.tables) {
        RunTableState& state = stateOf(result.table);
        if (!result.targetTable.empty()) {
            state.targetTable = result.targetTable;
        }
        state.rowsRead = result.rowsRead;
        state.rowsWritten = result.rowsWritten;
        state.rowsFailed = result.rowsFailed;
        // The outcome's kept and failed flags replace those guessed from the reports.
        state.kept = result.kept;
        state.tableFailed = result.tableFailed;
    }
    // Causes are rebuilt from the outcome on each call, so calling ended twice does not double
    // them.
    for (RunTableState& state : m_tables) {
        state.causes.clear();
        state.causesTotal = 0;
    }
    m_otherCauses.clear();
    m_otherCausesTotal = 0;
    for (const TRunError& error : outcome.errors) {
        if (error.table.empty()) {
            ++m_otherCausesTotal;
            // Only kCausesShown causes are stored, but the total counts every error, so the page
            // can tell how many were left out.
            if (m_otherCauses.size() < kCausesShown) {
                m_otherCauses.push_back(causeOf(error));
            }
            continue;
        }
        // An error naming a table that never reported adds a state for it.
        RunTableState& state = stateOf(error.table);
        ++state.causesTotal;
        if (state.causes.size() < kCausesShown) {
            state.causes.push_back(causeOf(error));
        }
    }
}

int64_t RunProgressModel::rowsRead() const {
    int64_t rows = 0;
    for (const auto& t : m_tables) {
        rows += t.rowsRead;
    }
    return rows;
}

int64_t RunProgressModel::rowsReadThisRun() const {
    int64_t rows = 0;
    for (const auto& t : m_tables) {
        // Rows of kept tables came from the earlier run, so they stay out of this run's rate.
        rows += t.kept ? 0 : t.rowsRead;
    }
    return rows;
}

std::optional<int64_t> RunProgressModel::rowsTotal() const {
    // Known only once every expected table has reported and each table that is not kept has a
    // total. A kept table counts its rows read as its total.
    if (m_tablesTotal == 0 || m_tables.size() < static_cast<size_t>(m_tablesTotal)) {
        return std::nullopt;
    }
    int64_t total = 0;
    for (const auto& t : m_tables) {
        if (t.rowsTotal < 0 && !t.kept) {
            return std::nullopt;
        }
        total += t.kept ? t.rowsRead : t.rowsTotal;
    }
    return total;
}

double RunProgressModel::dataSeconds() const {
    if (!m_dataStarted) {
        return 0;
    }
    // Until the span closes it runs to the current time, and it is clamped so out-of-order times
    // give no negative span.
    return std::max(0.0, m_dataEnded.value_or(m_now) - *m_dataStarted);
}

std::string RunProgressModel::overallText() const {
    // Empty until data loading starts, so the line stays blank during earlier steps.
    if (m_tables.empty() && m_stage < TRunStage::Data) {
        return {};
    }
    const auto done = std::count_if(m_tables.begin(), m_tables.end(), [](const auto& t) { return t.finished; });
    // If more tables report than expected, the reported count is used, so "n of m" never shows n
    // above m.
    const auto tables = std::max<int64_t>(m_tablesTotal, static_cast<int64_t>(m_tables.size()));
    std::string text = GroupedCount(done) + " of " + GroupedCount(tables) + (tables == 1 ? " table, " : " tables, ");
    const int64_t read = rowsRead();
    const auto total = rowsTotal();
    text += GroupedCount(read);
    if (total) {
        text += " of " + GroupedCount(*total);
    }
    // The word agrees with the total when one is known: "1 of 2 rows", "1 row".
    text += total ? rowsWord(*total) : rowsWord(read);
    int64_t failed = 0;
    for (const auto& t : m_tables) {
        failed += t.rowsFailed;
    }
    if (failed > 0) {
        text += ", " + GroupedCount(failed) + " failed";
    }
    const double seconds = dataSeconds();
    const double rate = RowsPerSecond(rowsReadThisRun(), seconds);
    // After loading, the line shows duration and average rate. While loading, it shows the current
    // rate and an ETA: 10,000 total, 4,000 read at 500 rows/s gives 12 seconds.
    if (m_dataEnded) {
        return text + ", in " + DurationText(seconds) + " (" + GroupedCount(std::llround(rate)) + " rows/s)";
    }
    text += ", " + GroupedCount(std::llround(rate)) + " rows/s";
    if (total && rate > 0 && *total > read) {
        text += ", ETA " + DurationText(static_cast<double>(*total - read) / rate);
    }
    return text;
}

std::string RunProgressModel::tableText() const {
    // Only the last table begun is shown, and only while data is loading.
    if (m_tables.empty() || m_dataEnded || m_ended) {
        return {};
    }
    const RunTableState& t = m_tables.back();
    std::string text = t.name() + ": " + GroupedCount(t.rowsRead);
    if (t.kept) {
        return text + rowsWord(t.rowsRead) + " kept from the earlier run";
    }
    if (t.rowsTotal >= 0) {
        text += " of " + GroupedCount(t.rowsTotal) + rowsWord(t.rowsTotal);
    } else {
        text += rowsWord(t.rowsRead);
    }
    if (t.rowsFailed > 0) {
        text += ", " + GroupedCount(t.rowsFailed) + " failed";
    }
    if (t.finished) {
        return text + ", done";
    }
    if (t.fraction >= 0) {
        // Permille divided by 10 truncates, so a fraction of 0.4567 shows as 45%.
        text += ", " + std::to_string(permilleOf(t.fraction) / 10) + "%";
        // Time since this table's state was created; m_tableStarted runs parallel to m_tables.
        const double seconds = m_now - m_tableStarted.back();
        if (const auto left = SecondsLeft(seconds, t.fraction)) {
            text += ", ETA " + DurationText(*left);
        }
    }
    return text;
}

std::optional<int> RunProgressModel::overallPermille() const {
    const int64_t read = rowsRead();
    // On a run that ended without a stop or failure, the bar measures rows written against rows
    // read: 990 written of 1,000 read gives 990.
    if (m_ended && !m_stopped && !m_runFailed) {
        int64_t written = 0;
        for (const auto& t : m_tables) {
            written += t.rowsWritten;
        }
        // A bar is full only when every row read was written.
        return read == 0 ? 1000 : static_cast<int>(std::clamp<int64_t>(written, 0, read) * 1000 / read);
    }
    // Otherwise rows read against the known total. Failing that, the share of tables: with 3
    // expected, one finished and one at 0.5 give 1.5 / 3 = 500.
    if (const auto total = rowsTotal(); total && *total > 0) {
        return static_cast<int>(std::clamp<int64_t>(read, 0, *total) * 1000 / *total);
    }
    if (m_tablesTotal == 0 || m_tables.empty()) {
        return std::nullopt;
    }
    double done = 0;
    for (const auto& t : m_tables) {
        // A table with an unknown fraction counts as 0 until it finishes.
        done += t.finished ? 1.0 : std::max(t.fraction, 0.0);
    }
    return permilleOf(done / m_tablesTotal);
}

std::optional<int> RunProgressModel::tablePermille() const {
    if (m_tables.empty()) {
        return std::nullopt;
    }
    const RunTableState& t = m_tables.back();
    if (t.finished) {
        return 1000;
    }
    if (t.fraction < 0) {
        return std::nullopt;
    }
    return permilleOf(t.fraction);
}

BarLook RunProgressModel::barLook() const {
    const bool tableFailed =
        std::any_of(m_tables.begin(), m_tables.end(), [](const RunTableState& t) { return t.failed(); });
    // Any failed table, a run failure or errors not tied to a table turn the bar to the failed
    // look.
    return tableFailed || m_runFailed || m_otherCausesTotal > 0 ? BarLook::Failed : BarLook::Normal;
}

std::string RunProgressModel::barText() const {
    int64_t failed = 0;
    int64_t written = 0;
    for (const auto& t : m_tables) {
        failed += t.rowsFailed;
        written += t.rowsWritten;
    }
    const auto permille = overallPermille();
    std::string text;
    if (m_ended) {
        // Failed comes before Stopped, and Stopped before Done.
        text = m_runFailed ? "Failed" : m_stopped ? "Stopped" : "Done";
    } else if (permille) {
        text = std::to_string(*permille / 10) + "%";
    }
    if (failed > 0) {
        text += (text.empty() ? "" : ", ") + GroupedCount(failed) + rowsWord(failed) + " failed";
    } else if (m_ended && written == 0 && rowsRead() > 0) {
        text += ", 0 rows written";
    } else if (m_ended && !m_runFailed && m_otherCausesTotal > 0) {
        text += ", errors reported";
    }
    return text;
}

}  // namespace tessel::wizard
