#pragma once

#include <string>

namespace tessel::secrets {

// The value of a "Password=" entry of a connection text, sealed for the current user wherever the
// connection text goes into a file, and restored when read. A plain value from an older file reads as it
// stands. Everything else of the text is kept exactly.
std::string protectConnectionText(const std::string& connectionText);
std::string unprotectConnectionText(const std::string& connectionText);

}  // namespace tessel::secrets
