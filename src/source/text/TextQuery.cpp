/*
 * Turns a statement into the simple form a folder of text files answers, or fails with a
 * SourceError marked as not supported.
 */
#include "source/text/TextQuery.h"

#include <string>

#include "core/Format.h"
#include "source/SourceError.h"

namespace tessel::source::text {

TextQuery parseTextQuery(std::string_view statement) {
    if (auto parsed = parseSimpleStatement(statement, BareNames::UpToPunctuation)) {
        return std::move(*parsed);
    }
    throw SourceError(Format("A folder of text files cannot run the statement \"%s\": it answers only "
                             "SELECT * FROM table, optionally with WHERE 0=1, and SELECT MAX(column) FROM table",
                             std::string(statement)),
                      kErrNotSupported);
}

}  // namespace tessel::source::text
