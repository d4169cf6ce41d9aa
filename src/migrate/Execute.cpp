#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"

namespace tessel {

// Until the migration engine lands, running a migration fails plainly.
void TConvertInfo::Execute() { throw Exception("Execution is not available in this build"); }

}  // namespace tessel
