#pragma once

#include <cstdint>

namespace tessel::source::jet {

// What the reader process of one Jet file may use before the file counts as damaged. A Jet file holds at most
// 2 GB, and libmdb reads it a page at a time: a sound file needs its catalog, one table's definition and a
// batch of rows, a few megabytes (the largest memo or OLE value held three times at most). A damaged one can
// send libmdb allocating or looping without end: these limits end it long before it hurts the machine.
struct JetLimits {
    uint64_t memoryBytes = uint64_t{1} << 30;  // address space (and resident memory) of the reader process
    int cpuSeconds = 30;                       // processor time for one request: the catalog, a table, a batch
    int waitSeconds = 60;                      // time from a request to its answer
};

}  // namespace tessel::source::jet
