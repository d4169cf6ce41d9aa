// The comma list of the script file: any text reads without failing, and any list of items (blanks,
// quotes, commas, control characters, NUL, "*/" included) is written as one line without a line break or
// comment end and reads back as the same items.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/CommaList.h"

using namespace tessel;
using tessel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Whatever a file holds: what it reads as survives being written and read again.
    const std::vector<std::string> read = fromCommaText(text);
    const std::string rewritten = toCommaText(read);
    require(!holdsLineBreaker(rewritten), "a written list holds a control character or */");
    require(fromCommaText(rewritten) == read, "read, write, read changes the items");

    // Items of any bytes.
    FuzzedDataProvider provider(data, size);
    std::vector<std::string> items;
    while (provider.remaining_bytes() > 0 && items.size() < 64) {
        items.push_back(provider.ConsumeRandomLengthString(64));
    }
    const std::string written = toCommaText(items);
    require(!holdsLineBreaker(written), "a written list holds a control character or */");
    require(fromCommaText(written) == items, "write, read changes the items");
    for (const auto& item : items) {
        const std::string quoted = toQuotedItem(item);
        require(!holdsLineBreaker(quoted), "a quoted item holds a control character or */");
        size_t pos = 0;
        require(readQuotedItem(quoted, pos) == item && pos == quoted.size(), "a quoted item does not read back");
    }
    return 0;
}
