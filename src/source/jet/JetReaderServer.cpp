#include "source/jet/JetReaderServer.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "source/jet/JetDescribe.h"
#include "source/jet/JetFile.h"
#include "source/jet/JetTableReader.h"
#include "source/jet/JetWire.h"

// The sanitizers reserve terabytes of address space: under them the cap cannot be set (the parent watches
// the reader's resident memory instead).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSEL_JET_READER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSEL_JET_READER_ASAN 1
#endif
#endif

namespace tessel::source::jet {

namespace {

// A batch of rows closes after this many bytes: few round trips, little memory on either side.
constexpr size_t kBatchBytes = 64 * 1024;

class Server {
  public:
    Server(int fd, int cpuSeconds) : m_fd(fd), m_cpuSeconds(cpuSeconds) {}

    int run(const std::string& path) {
        try {
            m_file = std::make_unique<JetFile>(path);
            m_describer = std::make_unique<JetDescriber>(*m_file);
            m_out.begin(FrameType::Tables);
            auto tables = m_describer->tables();
            m_out.u32(static_cast<uint32_t>(tables.size()));
            for (const auto& [name, type] : tables) {
                m_out.text(name);
                m_out.text(type);
            }
            m_out.finish();
        } catch (const SourceError& e) {
            failed(e.number(), e.message());
        }
        if (!flush()) {
            return 1;
        }
        std::string request;
        while (true) {
            FrameType type{};
            if (!receive(type, request)) {
                return 0;  // the backend is done with the file
            }
            allowProcessorTime();
            try {
                answer(type, WireReader(request));
            } catch (const SourceError& e) {
                failed(e.number(), e.message());
            } catch (const WireError& e) {
                return 2;  // the backend never sends a malformed request
            } catch (const std::bad_alloc&) {
                return 3;
            } catch (const std::exception& e) {
                failed(kErrProvider, e.what());
            }
            if (!flush()) {
                return 1;
            }
        }
    }

  private:
    struct Reader {
        std::unique_ptr<JetFile> file;  // a private handle: libmdb keeps one page buffer per handle
        std::unique_ptr<JetTableReader> rows;
        std::vector<Field> fields;
    };

    void answer(FrameType type, WireReader in) {
        switch (type) {
            case FrameType::Describe: {
                std::string table(in.text());
                TableDetails details = m_describer->describe(table);
                m_out.begin(FrameType::Details);
                m_out.details(details);
                m_out.finish();
                return;
            }
            case FrameType::Open: {
                std::string table(in.text());
                const uint8_t flags = in.u8();
                std::string column(in.text());
                MdbCatalogEntry* entry = m_file->findTable(table);
                if (entry == nullptr) {
                    throw SourceError("The table \"" + table + "\" does not exist in \"" + m_file->path() + "\"");
                }
                const uint32_t id = ++m_lastId;
                Reader reader;
                reader.file = std::make_unique<JetFile>(m_file->path());
                reader.rows = std::make_unique<JetTableReader>(*reader.file, reader.file->findTable(table),
                                                               reader.fields, (flags & 1) != 0 ? &column : nullptr);
                m_out.begin(FrameType::Opened);
                m_out.u32(id);
                m_out.u32(static_cast<uint32_t>(reader.fields.size()));
                for (const auto& field : reader.fields) {
                    m_out.text(field.name);
                    m_out.i64(field.type);
                }
                m_out.i64(reader.rows->storedRowCount());
                m_out.finish();
                if ((flags & 2) != 0) {
                    return;  // the fields only
                }
                auto& stored = m_readers.emplace(id, std::move(reader)).first->second;
                writeRows(id, stored);
                return;
            }
            case FrameType::Fetch: {
                const uint32_t id = in.u32();
                auto it = m_readers.find(id);
                if (it == m_readers.end()) {
                    throw SourceError("The rows asked for were closed");
                }
                writeRows(id, it->second);
                return;
            }
            case FrameType::Close:
                m_readers.erase(in.u32());
                return;
            default:
                throw WireError("unknown request");
        }
    }

    void writeRows(uint32_t id, Reader& reader) {
        m_out.begin(FrameType::Rows);
        const size_t flagAt = m_out.size();
        m_out.u8(0);
        const size_t countAt = m_out.size();
        m_out.u32(0);
        uint32_t count = 0;
        bool last = false;
        const size_t start = m_out.size();
        try {
            while (m_out.size() - start < kBatchBytes) {
                if (!reader.rows->next(reader.fields)) {
                    last = true;
                    break;
                }
                for (const auto& field : reader.fields) {
                    m_out.variant(field.value);
                }
                ++count;
            }
        } catch (...) {
            // The rows already read are lost with the batch; the backend reports the failure.
            m_out.clear();
            m_readers.erase(id);
            throw;
        }
        m_out.patch(flagAt, last ? 1 : 0);
        m_out.patch32(countAt, count);
        m_out.finish();
        if (last) {
            m_readers.erase(id);
        }
    }

    void failed(uint32_t number, const std::string& message) {
        m_out.clear();
        m_out.begin(FrameType::Failed);
        m_out.u32(number);
        m_out.text(message);
        m_out.finish();
    }

    // A fresh processor-time budget for each request: a loop inside libmdb ends with SIGXCPU.
    void allowProcessorTime() const {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        rlimit limit{};
        getrlimit(RLIMIT_CPU, &limit);
        rlim_t soft = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1 + m_cpuSeconds);
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? soft : std::min(soft, limit.rlim_max);
        setrlimit(RLIMIT_CPU, &limit);
    }

    bool flush() {
        size_t at = 0;
        const std::string& data = m_out.data();
        while (at < data.size()) {
            ssize_t n = ::send(m_fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            at += static_cast<size_t>(n);
        }
        m_out.clear();
        return true;
    }

    bool readFull(char* into, size_t size) const {
        while (size > 0) {
            ssize_t n = ::read(m_fd, into, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            into += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    bool receive(FrameType& type, std::string& payload) const {
        char header[kFrameHeaderSize];
        if (!readFull(header, sizeof header)) {
            return false;
        }
        type = frameType(std::string_view(header, sizeof header));
        payload.resize(frameLength(std::string_view(header, sizeof header)));
        return readFull(payload.data(), payload.size());
    }

    int m_fd;
    int m_cpuSeconds;
    std::unique_ptr<JetFile> m_file;
    std::unique_ptr<JetDescriber> m_describer;
    std::map<uint32_t, Reader> m_readers;
    uint32_t m_lastId = 0;
    WireWriter m_out;
};

// Limits set before the file is touched. The address-space limit is left out under AddressSanitizer, which
// reserves terabytes of address space for itself; the backend watches the process's resident memory too.
void applyLimits(unsigned long long memoryBytes) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);  // a crash on a damaged file leaves no core file behind
#ifndef TESSEL_JET_READER_ASAN
    rlimit memory{static_cast<rlim_t>(memoryBytes), static_cast<rlim_t>(memoryBytes)};
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)memoryBytes;
#endif
}

}  // namespace

int jetReaderMain(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "tessel-jet-reader: started by the Jet backend only\n");
        return 2;
    }
    // libmdb's complaints reach the backend as they are written, before the answer to the request they
    // belong to: the pipe the backend reads would otherwise hold them back in a buffer.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int fd = std::atoi(argv[1]);
    applyLimits(std::strtoull(argv[2], nullptr, 10));
    Server server(fd, std::atoi(argv[3]));
    return server.run(argv[4]);
}

}  // namespace tessel::source::jet
