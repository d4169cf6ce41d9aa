#pragma once

// The settings a new migration starts from, wherever one is begun (the command line's init, the wizard): one
// place, so that the front ends cannot drift apart. A loaded script file keeps its own values instead.

#include "convert/ConvertInfoUnit.h"

namespace tessel {

// Dialect 3, UTF8, auto-numbers with their generators and triggers, the extended type mapping, names with
// underscores, the server's administrator as the target user; an existing target is left alone (neither
// replaced nor used). Every other setting stays as it is.
void ApplyNewMigrationDefaults(TConvertInfo& info);

}  // namespace tessel
