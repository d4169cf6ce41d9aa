#include "firebird/DatabaseFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/Exception.h"
#include "core/Format.h"

namespace tessel::firebird {

namespace {

// The header page starts with the page type (1 for the header page), three bytes of flags and checksum and
// twelve of generation and counters; then the page size and the on-disk structure version, little-endian on
// this machine's engine, the version with its high bit set for a Firebird file.
constexpr size_t kHeaderBytes = 20;
constexpr unsigned char kHeaderPageType = 1;
constexpr size_t kPageSizeOffset = 16;
constexpr size_t kOdsVersionOffset = 18;
constexpr uint16_t kFirebirdOdsFlag = 0x8000;

uint16_t littleEndian16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool hasDatabaseHeader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw Exception(
            Format("Cannot read the file %s to see whether it is a database: %s", path, std::strerror(errno)));
    }
    unsigned char header[kHeaderBytes] = {};
    size_t got = 0;
    while (got < kHeaderBytes) {
        const ssize_t n = ::read(fd, header + got, kHeaderBytes - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got < kHeaderBytes || header[0] != kHeaderPageType) {
        return false;
    }
    const uint16_t pageSize = littleEndian16(header + kPageSizeOffset);
    const bool pageSizeValid = pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
    return pageSizeValid && (littleEndian16(header + kOdsVersionOffset) & kFirebirdOdsFlag) != 0;
}

}  // namespace

PathKind inspectDatabasePath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return PathKind::Missing;
        }
        throw Exception(Format("Cannot look at the target %s: %s", path, std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode)) {
        return PathKind::SymbolicLink;
    }
    if (!S_ISREG(st.st_mode)) {
        return PathKind::NotAFile;
    }
    return hasDatabaseHeader(path) ? PathKind::Database : PathKind::OtherFile;
}

void removeDatabaseFile(const std::string& path) {
    switch (inspectDatabasePath(path)) {
        case PathKind::Missing:
            return;
        case PathKind::SymbolicLink:
            throw Exception(
                Format("The target %s is a symbolic link: it is neither followed nor replaced. Name the "
                       "database file itself.",
                       path));
        case PathKind::NotAFile:
            throw Exception(Format("The target %s is not a file: nothing there is deleted", path));
        case PathKind::OtherFile:
            throw Exception(
                Format("The target %s is not a Firebird database: it is not deleted to make room for one. "
                       "Name another target file, or remove this one yourself.",
                       path));
        case PathKind::Database:
            break;
    }
    if (::unlink(path.c_str()) != 0) {
        throw Exception(Format("Cannot delete the existing database %s: %s", path, std::strerror(errno)));
    }
}

}  // namespace tessel::firebird
