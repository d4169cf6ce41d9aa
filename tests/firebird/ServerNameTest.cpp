// Which database names the client library sends to a server. The cases marked "measured" were checked
// against the Firebird 3 client on this system: a server name fails with "network request to host …",
// a local name is created by the embedded engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firebird/ServerName.h"

using tessel::firebird::isServerName;

TEST(ServerName, EveryServerFormAndEveryLocalPath) {
    const std::vector<std::string> servers = {
        "localhost:/data/shop.fdb",
        "localhost/33051:/data/shop.fdb",  // a port: the form that used to make local folders
        "db.example.org/gds_db:/data/shop.fdb",
        "host:shop",  // an alias on the server
        "inet://localhost/data/shop.fdb",
        "inet://localhost:3051/data/shop.fdb",
        "inet4://10.0.0.1/data/shop.fdb",
        "inet6://[::1]/data/shop.fdb",
        "inet:///data/shop.fdb",  // measured: no host means localhost
        "xnet://shop",            // measured: read as a host named "xnet" on Linux
        "wnet://server/shop",
        "[::1]:/data/shop.fdb",
        "[::1]/3051:/data/shop.fdb",
        "[fe80::1%eth0]:/data/a:b.fdb",
        "a/b/c:/data/shop.fdb",  // measured: host "a", a "/" before the colon does not make it local
        "./a:b.fdb",             // measured: host "."
    };
    for (const auto& name : servers) {
        EXPECT_TRUE(isServerName(name)) << name;
    }
    const std::vector<std::string> locals = {
        "",
        "/data/shop.fdb",
        "shop.fdb",
        "data/shop.fdb",
        "/data/a:b.fdb",  // measured: an absolute path never names a host
        "/a:b",
        ":shop.fdb",     // nothing before the colon
        "h:",            // measured: nothing after the colon, a local file named "h:"
        "[::1]",         // an address and no path
        "[::1:/data/x",  // no closing bracket
        "[::1]/data/x",  // no colon after the bracket
    };
    for (const auto& name : locals) {
        EXPECT_FALSE(isServerName(name)) << name;
    }
}
