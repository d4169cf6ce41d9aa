#pragma once

// Kept for the test folders that still include it by this name; the helpers live in tests/support.

#include "support/TempFolder.h"
#include "support/TestDatabase.h"
