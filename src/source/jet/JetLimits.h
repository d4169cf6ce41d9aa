#pragma once

#include <cstdint>

namespace tessel::source::jet {

// What the reader process of one Jet file may use before the file counts as damaged. A Jet file holds at most
// 2 GB, and libmdb reads it a page at a time: a sound file needs far less than the memory allowed here.
struct JetLimits {
    uint64_t memoryBytes = uint64_t{3} << 30;  // address space (and resident memory) of the reader process
    int cpuSeconds = 60;                       // processor time for one request: the catalog, a table, a batch
    int waitSeconds = 120;                     // time from a request to its answer
};

}  // namespace tessel::source::jet
