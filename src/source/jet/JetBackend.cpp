#include "source/jet/JetBackend.h"

namespace tessel::source::jet {

// Replaced by the libmdb reader in the next change.
std::unique_ptr<Catalog> openJetCatalog(const std::string& path) {
    throw SourceError("Jet files cannot be read yet: \"" + path + "\"", kErrNotSupported);
}
std::unique_ptr<Connection> openJetConnection(const std::string& path) {
    throw SourceError("Jet files cannot be read yet: \"" + path + "\"", kErrNotSupported);
}

}  // namespace tessel::source::jet
