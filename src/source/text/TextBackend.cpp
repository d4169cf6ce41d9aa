#include "source/text/TextBackend.h"

namespace tessel::source::text {

// Placeholder until the text backend lands.
std::unique_ptr<Catalog> openTextCatalog(const ConnectionText&) {
    throw SourceError("The text-file source is not available yet", kErrNotSupported);
}
std::unique_ptr<Connection> openTextConnection(const ConnectionText&) {
    throw SourceError("The text-file source is not available yet", kErrNotSupported);
}

}  // namespace tessel::source::text
