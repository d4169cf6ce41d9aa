#pragma once

#include <memory>
#include <string>

#include "source/Source.h"
#include "source/jet/JetLimits.h"

namespace tessel::source::jet {

// Opens a Jet or ACE database file (".mdb", ".accdb") read-only. The file is read by a process of its own under
// `limits`: a damaged file fails with "The file is damaged or not an Access database: <path>: <detail>" and
// never takes the program down. A catalog and its connection share one such process.
std::unique_ptr<Catalog> openJetCatalog(const std::string& path, const JetLimits& limits = {});
std::unique_ptr<Connection> openJetConnection(const std::string& path, const JetLimits& limits = {});

}  // namespace tessel::source::jet
