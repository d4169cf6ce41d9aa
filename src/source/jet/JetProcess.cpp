#include "source/jet/JetProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/TextFile.h"
#include "source/jet/JetFile.h"

extern char** environ;

namespace tessel::source::jet {

namespace {

constexpr const char* kReaderProgram = "tessel-jet-reader";
// How often a wait looks at the reader's memory and the clock.
constexpr int kWatchMilliseconds = 50;
// Exit statuses of the reader (JetReaderServer.cpp).
constexpr int kExitMalformedRequest = 2;
constexpr int kExitOutOfMemory = 3;
// The reader's socket; its standard streams take 0 to 2.
constexpr int kChildSocket = 3;

// The descriptor moved to a number above those the reader's descriptors are copied to, so that no copy
// overwrites another before it is made.
FileDescriptor aboveChildDescriptors(FileDescriptor fd) {
    if (fd.get() < 0 || fd.get() > kChildSocket) {
        return fd;
    }
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, kChildSocket + 1);
    if (moved < 0) {
        throw SourceError(std::string("Cannot start the reader of a Jet file: ") + std::strerror(errno));
    }
    return FileDescriptor(moved);
}

std::string inQuotes(const std::string& name) {
    return "\"" + name + "\"";
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void FileDescriptor::reset() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int ChildProcess::kill() {
    if (m_pid <= 0) {
        return 0;
    }
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
}

int ChildProcess::waitFor(int milliseconds) {
    if (m_pid <= 0) {
        return 0;
    }
    for (int waited = 0;; waited += 5) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno != EINTR)) {
            m_pid = -1;
            return r > 0 ? status : 0;
        }
        if (waited >= milliseconds) {
            return -1;
        }
        ::usleep(5000);
    }
}

JetProcess::JetProcess(const std::string& path, const JetLimits& limits) : m_path(path), m_limits(limits) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw SourceError("The database file \"" + path + "\" does not exist or is not a file");
    }
    const std::string program = (programFolder() / kReaderProgram).string();
    if (::access(program.c_str(), X_OK) != 0) {
        throw SourceError("The program that reads Jet files, \"" + program + "\", is missing");
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw SourceError(std::string("Cannot start the reader of \"" + path + "\": ") + std::strerror(errno));
    }
    m_socket = aboveChildDescriptors(FileDescriptor(ends[0]));
    FileDescriptor childEnd = aboveChildDescriptors(FileDescriptor(ends[1]));
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw SourceError(std::string("Cannot start the reader of \"" + path + "\": ") + std::strerror(errno));
    }
    m_errors = aboveChildDescriptors(FileDescriptor(pipeEnds[0]));
    FileDescriptor childErrors = aboveChildDescriptors(FileDescriptor(pipeEnds[1]));
    ::fcntl(m_errors.get(), F_SETFL, ::fcntl(m_errors.get(), F_GETFL) | O_NONBLOCK);

    const std::string fd = std::to_string(kChildSocket);
    const std::string memory = std::to_string(m_limits.memoryBytes);
    const std::string cpu = std::to_string(m_limits.cpuSeconds);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(fd.c_str()),
                               const_cast<char*>(memory.c_str()),  const_cast<char*>(cpu.c_str()),
                               const_cast<char*>(path.c_str()),    nullptr};
    // posix_spawn and exec: safe from a program with several threads, and the reader shares nothing with it.
    // dup2 drops close-on-exec on the copies; the originals lie above the numbers they are copied to.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd.get(), kChildSocket);
    // libmdb complains on both standard streams: both go to the pipe, never to our terminal or our output.
    posix_spawn_file_actions_adddup2(&actions, childErrors.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childErrors.get(), STDERR_FILENO);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw SourceError("Cannot start \"" + program + "\" for \"" + path + "\": " + std::strerror(error));
    }
    m_child.adopt(pid);
    childEnd.reset();
    childErrors.reset();

    m_activity = "reading its catalog";
    m_requestWarnings.clear();
    std::string payload;
    receive(FrameType::Tables, payload);
    if (!m_requestWarnings.empty()) {
        // A catalog read with complaints may lack tables: no migration may start from it.
        fail("its catalog cannot be read whole", false);
    }
    try {
        WireReader in(payload);
        for (uint32_t n = in.u32(); n > 0; --n) {
            std::string name(in.text());
            std::string type(in.text());
            m_tables.emplace_back(std::move(name), std::move(type));
        }
    } catch (const WireError& e) {
        fail(e.what());
    }
}

TableDetails JetProcess::describe(const std::string& table) {
    WireWriter request;
    request.begin(FrameType::Describe);
    request.text(table);
    request.finish();
    m_requestWarnings.clear();
    send(request, "reading the definition of table " + inQuotes(table));
    std::string payload;
    receive(FrameType::Details, payload);
    if (!m_requestWarnings.empty()) {
        // The reader is sound; the definition it sent may not be.
        throw damagedFile(m_path, "libmdb complained while reading the definition of table " + inQuotes(table) + ":\n" +
                                      m_requestWarnings.summary());
    }
    try {
        WireReader in(payload);
        return in.details();
    } catch (const WireError& e) {
        fail(e.what());
    }
}

uint32_t JetProcess::open(const std::string& table, const std::string* onlyColumn, bool fieldsOnly,
                          std::vector<Field>& fields, RowBatch& batch, int64_t* storedRows) {
    WireWriter request;
    request.begin(FrameType::Open);
    request.text(table);
    request.u8(static_cast<uint8_t>((onlyColumn != nullptr ? 1 : 0) | (fieldsOnly ? 2 : 0)));
    request.text(onlyColumn != nullptr ? *onlyColumn : std::string());
    request.finish();
    batch.m_remaining = 0;
    batch.m_last = true;
    batch.m_checked = true;
    batch.m_table = table;
    batch.m_rowsRead = 0;
    batch.m_warnings.clear();
    const WarningsTo sink(*this, batch.m_warnings);
    send(request, "reading table " + inQuotes(table));
    std::string payload;
    receive(FrameType::Opened, payload);
    uint32_t reader = 0;
    try {
        WireReader in(payload);
        reader = in.u32();
        fields.clear();
        for (uint32_t n = in.u32(); n > 0; --n) {
            std::string name(in.text());
            const int64_t type = in.i64();
            fields.push_back({std::move(name), static_cast<int>(type), {}});
        }
        batch.m_storedRows = in.i64();
        if (storedRows != nullptr) {
            *storedRows = batch.m_storedRows;
        }
    } catch (const WireError& e) {
        fail(e.what());
    }
    if (!fieldsOnly) {
        batch.m_checked = false;
        receiveRows(batch);
    }
    return reader;
}

void JetProcess::fetch(uint32_t reader, RowBatch& batch) {
    WireWriter request;
    request.begin(FrameType::Fetch);
    request.u32(reader);
    request.finish();
    const WarningsTo sink(*this, batch.m_warnings);
    send(request, "reading table " + inQuotes(batch.m_table));
    receiveRows(batch);
}

bool JetProcess::next(RowBatch& batch, std::vector<Field>& fields) {
    if (batch.m_remaining == 0) {
        if (batch.m_last && !batch.m_checked) {
            batch.m_checked = true;
            checkEnd(batch);
        }
        return false;
    }
    --batch.m_remaining;
    ++batch.m_rowsRead;
    try {
        for (auto& field : fields) {
            batch.m_reader.variant(field.value);
        }
    } catch (const WireError& e) {
        fail(e.what());
    }
    return true;
}

void JetProcess::checkEnd(RowBatch& batch) const {
    // Jet keeps the count with every row it writes: rows that page damage hid, or rows of pages that belong to
    // another table, show as a difference.
    std::string detail;
    if (batch.m_storedRows >= 0 && batch.m_rowsRead != batch.m_storedRows) {
        detail = "its definition holds " + std::to_string(batch.m_storedRows) + " rows, but " +
                 std::to_string(batch.m_rowsRead) + " were read";
    }
    if (!batch.m_warnings.empty()) {
        detail += (detail.empty() ? "" : "; ") + std::string("libmdb complained while reading its rows:\n") +
                  batch.m_warnings.summary();
    }
    if (!detail.empty()) {
        throw SourceError("The table " + inQuotes(batch.m_table) + " in \"" + m_path + "\" is damaged: " + detail);
    }
}

void JetProcess::receiveRows(RowBatch& batch) {
    receive(FrameType::Rows, batch.m_payload);
    batch.m_reader = WireReader(batch.m_payload);
    try {
        batch.m_last = batch.m_reader.u8() != 0;
        batch.m_remaining = batch.m_reader.u32();
    } catch (const WireError& e) {
        fail(e.what());
    }
}

void JetProcess::close(uint32_t reader) noexcept {
    if (!m_failure.empty()) {
        return;
    }
    try {
        WireWriter request;
        request.begin(FrameType::Close);
        request.u32(reader);
        request.finish();
        send(request, "closing a table");
    } catch (...) {
        // A reader that is gone has let the rows go already.
    }
}

void JetProcess::send(const WireWriter& request, std::string activity) {
    if (!m_failure.empty()) {
        throw damagedFile(m_path, m_failure);
    }
    m_activity = std::move(activity);
    const std::string& data = request.data();
    size_t at = 0;
    while (at < data.size()) {
        ssize_t n = ::send(m_socket.get(), data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The reader died; its status says why.
            fail(endDetail(m_child.waitFor(1000)));
        }
        at += static_cast<size_t>(n);
    }
}

void JetProcess::receive(FrameType expected, std::string& payload) {
    if (!m_failure.empty()) {
        throw damagedFile(m_path, m_failure);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_limits.waitSeconds);
    while (m_in.size() - m_inStart < kFrameHeaderSize) {
        readMore(deadline);
    }
    const std::string_view header(m_in.data() + m_inStart, kFrameHeaderSize);
    const FrameType type = frameType(header);
    const uint32_t length = frameLength(header);
    if (length > m_limits.memoryBytes) {
        fail("the reader sent a message larger than its memory limit");
    }
    while (m_in.size() - m_inStart < kFrameHeaderSize + length) {
        readMore(deadline);
    }
    payload.assign(m_in, m_inStart + kFrameHeaderSize, length);
    m_inStart += kFrameHeaderSize + length;
    if (m_inStart == m_in.size()) {
        m_in.clear();
        m_inStart = 0;
    }
    // The reader wrote its complaints before it answered: they are in the pipe now.
    readWarnings();
    if (type == FrameType::Failed) {
        uint32_t number = 0;
        std::string message;
        try {
            WireReader in(payload);
            number = in.u32();
            message = in.text();
        } catch (const WireError& e) {
            fail(e.what());
        }
        if (!m_warnings->empty()) {
            message += "\nlibmdb complained:\n" + m_warnings->summary();
        }
        throw SourceError(message, number);
    }
    if (type != expected) {
        fail("the reader sent an answer of the wrong kind");
    }
}

void JetProcess::readMore(std::chrono::steady_clock::time_point deadline) {
    if (m_inStart > 0 && m_inStart >= m_in.size() / 2) {
        m_in.erase(0, m_inStart);
        m_inStart = 0;
    }
    while (true) {
        // A closed pipe has a negative number, which poll passes over.
        pollfd p[2] = {{m_socket.get(), POLLIN, 0}, {m_errors.get(), POLLIN, 0}};
        const int ready = ::poll(p, 2, kWatchMilliseconds);
        if (ready < 0 && errno != EINTR) {
            fail(std::string("waiting for the reader failed: ") + std::strerror(errno));
        }
        // Also when it answers: where the address-space limit cannot be set, this is the memory limit.
        if (residentBytes() > m_limits.memoryBytes) {
            fail("the reader needed more than " + std::to_string(m_limits.memoryBytes >> 20) + " MB of memory");
        }
        if (ready > 0 && p[1].revents != 0) {
            readWarnings();
        }
        if (ready > 0 && p[0].revents != 0) {
            const size_t old = m_in.size();
            m_in.resize(old + 256 * 1024);
            ssize_t n = ::read(m_socket.get(), m_in.data() + old, m_in.size() - old);
            m_in.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
            if (n > 0) {
                return;
            }
            if (n == 0 || errno != EINTR) {
                // End of the stream: the reader ended in the middle of an answer.
                fail(endDetail(m_child.waitFor(1000)));
            }
        }
        // Checked on every turn: a reader that floods its standard error still answers in time or is ended.
        if (std::chrono::steady_clock::now() > deadline) {
            fail("the reader gave no answer within " + std::to_string(m_limits.waitSeconds) + " s");
        }
    }
}

void JetProcess::readWarnings() {
    // A bounded amount per call: a reader that writes without pause cannot keep the wait from its deadline.
    // After an answer the pipe holds at most its own capacity, which this takes whole.
    char buffer[64 * 1024];
    for (int reads = 0; reads < 16 && m_errors.get() >= 0; ++reads) {
        const ssize_t n = ::read(m_errors.get(), buffer, sizeof buffer);
        if (n > 0) {
            m_warnings->append(std::string_view(buffer, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            m_errors.reset();  // the reader has ended
        }
        return;  // EAGAIN: all there is for now
    }
}

uint64_t JetProcess::residentBytes() const {
    if (!m_child.running()) {
        return 0;
    }
    std::ifstream statm("/proc/" + std::to_string(m_child.pid()) + "/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::string JetProcess::endDetail(int status) const {
    if (status == -1) {
        return "the reader stopped answering";
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU) {
            return "the reader needed more than " + std::to_string(m_limits.cpuSeconds) + " s of processor time";
        }
        const char* name = ::strsignal(signal);
        return "the reader stopped on signal " + std::to_string(signal) + " (" + (name != nullptr ? name : "?") + ")";
    }
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case kExitOutOfMemory:
                return "the reader needed more than " + std::to_string(m_limits.memoryBytes >> 20) + " MB of memory";
            case kExitMalformedRequest:
                return "the reader refused a request";
            default:
                return "the reader ended with status " + std::to_string(WEXITSTATUS(status));
        }
    }
    return "the reader ended";
}

void JetProcess::fail(const std::string& detail, bool duringActivity) {
    m_failure = duringActivity ? detail + " while " + m_activity : detail;
    readWarnings();
    if (!m_warnings->empty()) {
        m_failure += "; libmdb complained:\n" + m_warnings->summary();
    }
    m_child.kill();
    m_socket.reset();
    throw damagedFile(m_path, m_failure);
}

}  // namespace tessel::source::jet
