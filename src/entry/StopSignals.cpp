#include "entry/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "core/Exception.h"

namespace tessel::cli {

namespace {

// A signal handler can reach nothing but process-wide state: these are the only globals, and only one
// StopSignals sets them at a time.
std::atomic<int> g_signals{0};
std::atomic<int> g_firstSignal{0};
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

extern "C" void onStopSignal(int number) {
    const int savedErrno = errno;
    if (g_signals.fetch_add(1) > 0) {
        ::_exit(128 + number);  // the second signal: no waiting for the rollback
    }
    g_firstSignal.store(number);
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

const struct sigaction& stopAction() {
    static const struct sigaction action = [] {
        struct sigaction a {};
        a.sa_handler = onStopSignal;
        sigemptyset(&a.sa_mask);
        for (int s : kSignals) {
            sigaddset(&a.sa_mask, s);  // the two signals never interrupt each other's handling
        }
        a.sa_flags = SA_RESTART;
        return a;
    }();
    return action;
}

constexpr char kStopping[] =
    "\ntessel-cli: stopping: the open batch is rolled back, committed rows stay (press Ctrl-C again to end at "
    "once)\n";

}  // namespace

StopSignals::StopSignals() : StopSignals(kStopping) {}

StopSignals::StopSignals(std::string stoppingText) : m_stoppingText(std::move(stoppingText)) {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
        throw Exception(std::string("Cannot watch for Ctrl-C: ") + std::strerror(errno));
    }
    g_signals.store(0);
    g_firstSignal.store(0);
    m_watcher = std::jthread([this] { watch(); });
    for (size_t i = 0; i < 2; ++i) {
        ::sigaction(kSignals[i], &stopAction(), &g_previous[i]);
    }
}

void StopSignals::rearm() {
    for (int s : kSignals) {
        ::sigaction(s, &stopAction(), nullptr);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < 2; ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    const char end = 0;
    [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &end, 1);
    m_watcher.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int StopSignals::signal() const {
    return g_firstSignal.load();
}

void StopSignals::watch() {
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || byte == 0) {
            return;
        }
        m_stop.request_stop();
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, m_stoppingText.data(), m_stoppingText.size());
    }
}

}  // namespace tessel::cli
