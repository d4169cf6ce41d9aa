#include "text/BufferedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/TextModelUnit.h"

namespace tessel {

namespace {
[[noreturn]] void failIo(const char* what, const std::filesystem::path& path, int err) {
    throw EInOutError(std::string("Cannot ") + what + " file \"" + path.string() + "\": " + std::strerror(err));
}
}  // namespace

BufferedFile::BufferedFile(const std::filesystem::path& path, size_t blockSize)
    : m_path(path), m_blockSize(blockSize == 0 ? kDefaultBlockSize : blockSize) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        failIo("open", path, errno);
    }
    m_buffer.resize(m_blockSize);
    while (available().size() < 3 && readMore()) {
    }
    if (available().starts_with("\xEF\xBB\xBF")) {
        consume(3);
    }
}

BufferedFile::~BufferedFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool BufferedFile::readMore() {
    if (m_fileDone) {
        return false;
    }
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < m_blockSize) {
        // The unread bytes (one long record) fill the buffer: grow it by a block.
        m_buffer.resize(m_end + m_blockSize);
    }
    for (;;) {
        ssize_t n = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failIo("read", m_path, errno);
        }
        if (n == 0) {
            m_fileDone = true;
            return false;
        }
        m_end += static_cast<size_t>(n);
        return true;
    }
}

bool BufferedFile::readLine(std::string_view& line, size_t maxLength) {
    size_t searchFrom = 0;
    for (;;) {
        std::string_view data = available();
        size_t eol = data.find_first_of("\r\n", searchFrom);
        if (eol != std::string_view::npos) {
            size_t next = eol + 1;
            if (data[eol] == '\r') {
                if (next == data.size() && !m_fileDone) {
                    // A CR at the end of the buffer may be the first half of CR LF.
                    searchFrom = eol;
                    readMore();
                    continue;
                }
                if (next < data.size() && data[next] == '\n') {
                    ++next;
                }
            }
            line = data.substr(0, eol);
            consume(next);
            return true;
        }
        searchFrom = data.size();
        if (searchFrom > maxLength) {
            throw EInOutError("A line of file \"" + m_path.string() + "\" is longer than " + std::to_string(maxLength) +
                              " bytes");
        }
        if (!readMore()) {
            data = available();
            if (data.empty()) {
                return false;
            }
            line = data;
            consume(data.size());
            return true;
        }
    }
}

}  // namespace tessel
