/*
 * Turns a statement meant for a Jet file into a SimpleStatement with bare identifier names, or
 * throws a SourceError that quotes it and lists the accepted shapes.
 */
#include "source/jet/JetStatement.h"

#include <string>

#include "source/SourceError.h"

namespace tessel::source::jet {

JetStatement parseJetStatement(std::string_view statement) {
    if (auto parsed = parseSimpleStatement(statement, BareNames::Identifier)) {
        return std::move(*parsed);
    }
    throw SourceError("The statement \"" + std::string(statement) +
                      "\" cannot be run on a Jet file: it answers SELECT * FROM a table (optionally WHERE 0=1) "
                      "and SELECT MAX(column) FROM a table");
}

}  // namespace tessel::source::jet
