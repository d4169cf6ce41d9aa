#pragma once

#include <stop_token>
#include <string>
#include <thread>

namespace tessel::cli {

// Turns SIGINT and SIGTERM into the engine's stop request while it lives: the first signal asks the run to
// stop (it rolls back the open batch and ends at its next row or statement), a second one ends the process
// at once with 128 + the signal's number. The handler only counts and writes a byte to a pipe; a watcher
// thread makes the request. One at a time per process; the previous handlers come back with the destructor.
class StopSignals {
  public:
    // Standard error says that the run stops and what stays of it.
    StopSignals();
    // stoppingText: what standard error says when the first signal comes.
    explicit StopSignals(std::string stoppingText);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    std::stop_token token() const { return m_stop.get_token(); }
    // Takes the signals back. The Firebird library installs handlers of its own on first use that shut its
    // connections down on SIGINT and SIGTERM, which would end the run with a failure instead of a stop:
    // called at every stage of a run, after the library has been used.
    void rearm();
    // The signal that asked for the stop, 0 when none came.
    int signal() const;

  private:
    void watch();

    std::stop_source m_stop;
    std::string m_stoppingText;
    std::jthread m_watcher;
};

}  // namespace tessel::cli
