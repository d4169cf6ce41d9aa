#pragma once

// Whether a database name goes to a Firebird server or is a local file, by the rule the client library
// applies before it tries any engine.

#include <string_view>

namespace tessel::firebird {

// True for the forms the client library sends to a server: "host:path", "host/port:path",
// "host/service:path", "[ipv6]:path", "[ipv6]/port:path" and the "inet://", "inet4://", "inet6://",
// "xnet://" and "wnet://" forms (on Linux the last two read as a host named "xnet" or "wnet"). A name that
// begins with "/", has no ":", starts with ":" or has nothing after the ":" is a local file, so
// "/data/a:b.fdb" is local even though it holds a colon.
bool isServerName(std::string_view name);

}  // namespace tessel::firebird
