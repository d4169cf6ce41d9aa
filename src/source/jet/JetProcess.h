#pragma once

// The backend's side of the reader process (JetReaderServer.h): starts the reader program beside the
// executables for one file, asks it for the catalog and rows, and turns its death, a limit it hits, a hang or
// a malformed answer into damagedFile(). What libmdb writes to the reader's standard error is captured, bounded,
// and reported as a failure of the catalog or table being read. Not for use from two threads at once.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/Source.h"
#include "source/jet/JetLimits.h"
#include "source/jet/JetWarnings.h"
#include "source/jet/JetWire.h"

namespace tessel::source::jet {

// An open file descriptor, closed with its owner.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    int get() const { return m_fd; }
    void reset();

  private:
    int m_fd;
};

// A started child process; killed and reaped with its owner unless reaped before.
class ChildProcess {
  public:
    ChildProcess() = default;
    explicit ChildProcess(int pid) : m_pid(pid) {}
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Takes over a started process.
    void adopt(int pid) {
        kill();
        m_pid = pid;
    }
    int pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }
    // Kills the process and waits for it; returns its wait status (0 when none was running).
    int kill();
    // Waits up to `milliseconds` for the process to end by itself; its wait status, or -1 while it runs.
    int waitFor(int milliseconds);

  private:
    int m_pid = -1;
};

// Rows as the reader sends them: a batch at a time, decoded into a row set's fields one row after another.
// Also what is needed to tell, after the last row, whether the table was read whole.
class RowBatch {
  public:
    // Whether the reader has no rows after this batch.
    bool last() const { return m_last; }

  private:
    friend class JetProcess;
    std::string m_payload;
    WireReader m_reader{std::string_view()};
    uint32_t m_remaining = 0;
    bool m_last = true;
    bool m_checked = true;  // the end of the rows was checked (or there are no rows to check)
    std::string m_table;
    int64_t m_storedRows = -1;
    int64_t m_rowsRead = 0;
    WarningLog m_warnings;  // what libmdb complained of while reading these rows
};

class JetProcess {
  public:
    // Starts the reader on the file and reads the catalog's table list.
    JetProcess(const std::string& path, const JetLimits& limits);
    JetProcess(const JetProcess&) = delete;
    JetProcess& operator=(const JetProcess&) = delete;

    const std::string& path() const { return m_path; }
    const std::vector<std::pair<std::string, std::string>>& tables() const { return m_tables; }
    TableDetails describe(const std::string& table);
    // Opens a reader of a table's rows (of one column only when `onlyColumn` is set) and fills `fields`; the
    // first batch of rows arrives in `batch` unless `fieldsOnly`. Returns the reader's number; `storedRows`, when
    // given, receives the row count the table's definition keeps.
    uint32_t open(const std::string& table, const std::string* onlyColumn, bool fieldsOnly, std::vector<Field>& fields,
                  RowBatch& batch, int64_t* storedRows = nullptr);
    void fetch(uint32_t reader, RowBatch& batch);
    // Fills the fields with the batch's next row; false when the batch has no more rows. After the last row
    // of the table it fails when the rows read are not the rows the table's definition holds, or when libmdb
    // complained while reading them: a damaged table never ends as if it were whole.
    bool next(RowBatch& batch, std::vector<Field>& fields);
    // Lets the reader go; never fails.
    void close(uint32_t reader) noexcept;

  private:
    // Sends a request; `activity` ("reading table "X"") names it in a failure.
    void send(const WireWriter& request, std::string activity);
    // Sends the warnings written while it lives to `log` instead of the catalog's and definitions' own.
    class WarningsTo {
      public:
        WarningsTo(JetProcess& process, WarningLog& log) : m_process(process), m_old(process.m_warnings) {
            process.m_warnings = &log;
        }
        ~WarningsTo() { m_process.m_warnings = m_old; }
        WarningsTo(const WarningsTo&) = delete;
        WarningsTo& operator=(const WarningsTo&) = delete;

      private:
        JetProcess& m_process;
        WarningLog* m_old;
    };
    // The payload of the next frame, which must be of type `expected`; a Failed frame is thrown as its error.
    void receive(FrameType expected, std::string& payload);
    void readMore(std::chrono::steady_clock::time_point deadline);
    // Takes what the reader has written to its standard error so far, without waiting.
    void readWarnings();
    void receiveRows(RowBatch& batch);
    void checkEnd(RowBatch& batch) const;
    // Ends the reader: this and every later call fails with damagedFile(), naming the request in flight unless
    // `duringActivity` is false, and what libmdb complained of.
    [[noreturn]] void fail(const std::string& detail, bool duringActivity = true);
    std::string endDetail(int status) const;
    uint64_t residentBytes() const;

    std::string m_path;
    JetLimits m_limits;
    FileDescriptor m_socket;
    FileDescriptor m_errors;  // the reader's standard error (and output)
    ChildProcess m_child;
    std::string m_activity;                       // what the request in flight does, for a failure's message
    WarningLog m_requestWarnings;                 // the catalog's and a definition's
    WarningLog* m_warnings = &m_requestWarnings;  // where the warnings of the request in flight go
    std::string m_in;                             // bytes received, not yet taken
    size_t m_inStart = 0;
    std::string m_failure;  // set once the reader is gone: every later call fails alike
    std::vector<std::pair<std::string, std::string>> m_tables;
};

}  // namespace tessel::source::jet
