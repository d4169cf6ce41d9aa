// The text backend's record reader over arbitrary bytes, delimited or fixed width: it fails only with the
// system's own Exception, and the records do not depend on where the blocks of the file end (a reader
// with a tiny block gives what one with the default block gives).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/Exception.h"
#include "source/text/RecordReader.h"

using namespace tessel;
using namespace tessel::source::text;
using tessel::fuzz::require;
using tessel::fuzz::scratch;

namespace {

struct Record {
    std::vector<std::string> fields;
    std::vector<bool> quoted;
    int64_t line = 0;
    bool operator==(const Record&) const = default;
};

struct Reading {
    std::vector<Record> records;
    bool failed = false;
};

Reading readAll(const std::filesystem::path& file, const RecordLayout& layout, size_t blockSize) {
    Reading result;
    try {
        RecordReader reader(file, layout, blockSize);
        while (reader.next()) {
            Record r;
            r.line = reader.line();
            for (size_t i = 0; i < reader.fieldCount(); ++i) {
                r.fields.emplace_back(reader.field(i));
                r.quoted.push_back(reader.quoted(i));
            }
            result.records.push_back(std::move(r));
        }
    } catch (const Exception&) {
        result.failed = true;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    RecordLayout layout;
    if (provider.ConsumeBool()) {
        layout.layout = dlFixedWidth;
        const int count = provider.ConsumeIntegralInRange(1, 6);
        for (int i = 0; i < count; ++i) {
            layout.widths.push_back(provider.ConsumeIntegralInRange(1, 20));
        }
    } else {
        layout.layout = dlDelimited;
        layout.separator = provider.PickValueInArray({',', ';', '\t', ' ', '|', '-'});
        layout.quote = provider.PickValueInArray({'"', '\'', '\0'});
    }
    const size_t smallBlock = provider.ConsumeIntegralInRange<size_t>(1, 64);
    const auto file = scratch() / "records.txt";
    fuzz::writeBytes(file, provider.ConsumeRemainingBytesAsString());

    const Reading small = readAll(file, layout, smallBlock);
    const Reading large = readAll(file, layout, BufferedFile::kDefaultBlockSize);
    require(small.failed == large.failed, "whether a file fails depends on the block size");
    require(small.records == large.records, "the records depend on the block size");
    return 0;
}
