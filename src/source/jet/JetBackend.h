#pragma once

#include <memory>
#include <string>

#include "source/Source.h"

namespace tessel::source::jet {

// Opens a Jet or ACE database file (".mdb", ".accdb") read-only.
std::unique_ptr<Catalog> openJetCatalog(const std::string& path);
std::unique_ptr<Connection> openJetConnection(const std::string& path);

}  // namespace tessel::source::jet
