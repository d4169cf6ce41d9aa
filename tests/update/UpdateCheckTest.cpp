#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "core/TextFile.h"
#include "support/TempFolder.h"
#include "update/IBCheckUpdatesUnit.h"
#include "update/LoopbackServer.h"

using namespace tessel;
using tessel::testing::LoopbackServer;
using tessel::testing::TempFolder;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kList =
    "1.0\r\n2002.06.28.13.35\r\n2\r\nOTHER\r\nOther\r\n2030.1.1.0.0\r\n0\r\n"
    "FERROX\r\nTessel Wizard 2\r\n2002.06.28.13.36\r\n2\r\nNew build.\r\nGet it now.\r\n";
const std::string kListWithoutUs = "1.0\r\n2002.06.28.13.35\r\n1\r\nOTHER\r\nOther\r\n2030.1.1.0.0\r\n0\r\n";

const UpdateStamp kBuild = parseUpdateStamp(kUpdateBuildStamp);

// The text FetchText returned, or the message it failed with.
struct Fetched {
    std::optional<std::string> text;
    std::string error;
    std::chrono::milliseconds elapsed{};
};

Fetched fetch(const std::string& url, const FetchOptions& options = {}) {
    Fetched result;
    const auto start = Clock::now();
    try {
        result.text = FetchText(url, options);
    } catch (const Exception& e) {
        result.error = e.message();
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return result;
}

}  // namespace

TEST(FetchText, AnswersOfALoopbackServer) {
    LoopbackServer server(kList);
    struct Case {
        const char* path;
        const char* text;   // the text returned, or nullptr for a failure
        const char* error;  // a part of the failure's message
    };
    for (const Case& c : {
             Case{"/ibupdates.txt", kList.c_str(), nullptr},
             Case{"/missing", "Status:404", nullptr},
             Case{"/empty", "", nullptr},
             Case{"/zero", kList.c_str(), nullptr},
             Case{"/moved", kList.c_str(), nullptr},
             Case{"/endless", nullptr, "larger than 1048576 bytes"},
             Case{"/file", nullptr, "Cannot fetch"},
         }) {
        const Fetched got = fetch(server.url(c.path));
        if (c.text) {
            EXPECT_EQ(got.text, std::optional<std::string>(c.text)) << c.path << ": " << got.error;
        } else {
            EXPECT_FALSE(got.text) << c.path;
            EXPECT_NE(got.error.find(c.error), std::string::npos) << c.path << ": " << got.error;
        }
        EXPECT_LT(got.elapsed, std::chrono::seconds(5)) << c.path;
    }
}

TEST(FetchText, NoServerFailsAtOnce) {
    const Fetched got = fetch("http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/ibupdates.txt");
    EXPECT_FALSE(got.text);
    EXPECT_NE(got.error.find("Cannot fetch http://127.0.0.1:"), std::string::npos) << got.error;
    EXPECT_LT(got.elapsed, std::chrono::seconds(2));
}

TEST(FetchText, ASilentServerIsLeftAtTheTimeout) {
    LoopbackServer server(kList);
    const Fetched got = fetch(server.url("/silent"), FetchOptions{std::chrono::milliseconds(700)});
    EXPECT_FALSE(got.text);
    EXPECT_NE(got.error.find("Cannot fetch"), std::string::npos) << got.error;
    EXPECT_GE(got.elapsed, std::chrono::milliseconds(650));
    EXPECT_LT(got.elapsed, std::chrono::milliseconds(3000));
}

TEST(FetchText, TheCapIsAnOption) {
    LoopbackServer server(kList);
    EXPECT_NE(fetch(server.url("/ibupdates.txt"), FetchOptions{std::chrono::seconds(10), 20})
                  .error.find("larger than 20 bytes"),
              std::string::npos);
}

TEST(FetchText, AddressWithoutSchemeGetsHttpAndHttpsStaysAsItStands) {
    EXPECT_EQ(addressWithScheme("example.invalid/ibupdates.txt"), "http://example.invalid/ibupdates.txt");
    EXPECT_EQ(addressWithScheme("HTTPS://example.invalid/x"), "HTTPS://example.invalid/x");
    EXPECT_EQ(addressWithScheme("http://example.invalid/x"), "http://example.invalid/x");

    LoopbackServer server(kList);
    EXPECT_EQ(fetch("127.0.0.1:" + std::to_string(server.port()) + "/ibupdates.txt").text, kList);
}

TEST(LoadUpdateList, RefusedStatusEmptyBodyAndZeroByte) {
    LoopbackServer server(kList);
    TIBUpdateDocument document;
    try {
        LoadUpdateList(document, server.url("/missing"));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Update HTTP Error\r\nStatus:404");
    }
    try {
        LoadUpdateList(document, server.url("/empty"));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.kindName(), "EListError");
        EXPECT_NE(e.message().find("/empty is empty"), std::string::npos) << e.what();
    }
    // What follows the zero byte is never seen.
    LoadUpdateList(document, server.url("/zero"));
    EXPECT_EQ(document.TopicCount(), 2u);
}

namespace {

// What one check reported.
struct Reported {
    std::vector<std::vector<std::string>> updates;
    std::vector<std::string> messages;
    std::string error;
};

Reported check(UpdateCheckMode mode, const std::string& address, const FetchOptions& options = {}) {
    Reported r;
    UpdateCheckEvents events;
    events.onShowUpdate = [&](const std::vector<std::string>& lines) { r.updates.push_back(lines); };
    events.onMessage = [&](const std::string& text) { r.messages.push_back(text); };
    try {
        CheckForUpdates(mode, kUpdateProductKey, kBuild, events, address, options);
    } catch (const Exception& e) {
        r.error = e.message();
    }
    return r;
}

}  // namespace

TEST(CheckForUpdates, InteractiveModeTellsEverything) {
    LoopbackServer withUs(kList);
    LoopbackServer withoutUs(kListWithoutUs);

    Reported r = check(UpdateCheckMode::Interactive, withUs.url("/ibupdates.txt"));
    ASSERT_EQ(r.updates.size(), 1u) << r.error;
    EXPECT_EQ(r.updates[0], (std::vector<std::string>{"Update on Tessel Wizard 2 [FERROX]", "",
                                                      "Last update: 2002-06-28", "", "New build.", "Get it now."}));
    EXPECT_TRUE(r.messages.empty());

    r = check(UpdateCheckMode::Interactive, withoutUs.url("/ibupdates.txt"));
    EXPECT_TRUE(r.updates.empty());
    EXPECT_EQ(r.messages, std::vector<std::string>{"No updates for FERROX."});

    r = check(UpdateCheckMode::Interactive, withUs.url("/missing"));
    EXPECT_EQ(r.error, "Update HTTP Error\r\nStatus:404");
    EXPECT_TRUE(r.updates.empty() && r.messages.empty());

    r = check(UpdateCheckMode::Interactive, withUs.url("/endless"));
    EXPECT_NE(r.error.find("larger than"), std::string::npos) << r.error;
}

TEST(CheckForUpdates, AutomaticModeShowsOnlyAnUpdate) {
    LoopbackServer withUs(kList);
    LoopbackServer withoutUs(kListWithoutUs);
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/x";

    EXPECT_EQ(check(UpdateCheckMode::Automatic, withUs.url("/ibupdates.txt")).updates.size(), 1u);
    for (const std::string& address : {withoutUs.url("/ibupdates.txt"), withUs.url("/missing"), withUs.url("/empty"),
                                       withUs.url("/endless"), nowhere}) {
        const auto start = Clock::now();
        const Reported r = check(UpdateCheckMode::Automatic, address);
        EXPECT_TRUE(r.updates.empty() && r.messages.empty() && r.error.empty()) << address << ": " << r.error;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << address;
    }
    const auto start = Clock::now();
    const Reported r = check(UpdateCheckMode::Automatic, withUs.url("/silent"), FetchOptions{std::chrono::seconds(1)});
    EXPECT_TRUE(r.updates.empty() && r.messages.empty() && r.error.empty()) << r.error;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

TEST(UpdateListAddress, CheckHereFileOverridesTheDefault) {
    TempFolder config;
    TempFolder program;
    const std::vector<std::filesystem::path> folders{config.path(), program.path()};
    const std::string fallback = defaultUpdateListAddress();
    EXPECT_TRUE(fallback.ends_with("/ibupdates.txt")) << fallback;

    EXPECT_EQ(updateListAddress(folders, fallback), fallback);
    program.write("check_here.txt", " \thttp://program.invalid/list.txt \r\nsecond line\r\n");
    EXPECT_EQ(updateListAddress(folders, fallback), "http://program.invalid/list.txt");
    // The user's own file is looked at first.
    config.write("check_here.txt", "user.invalid/ibupdates.txt\n");
    EXPECT_EQ(updateListAddress(folders, fallback), "user.invalid/ibupdates.txt");
    // A file whose first line is empty leaves the default.
    config.write("check_here.txt", "  \nhttp://ignored.invalid/\n");
    EXPECT_EQ(updateListAddress(folders, fallback), fallback);
}

TEST(UpdateListAddress, AddressFileWithoutSchemeReachesTheServer) {
    LoopbackServer server(kList);
    TempFolder config;
    config.write("check_here.txt", "127.0.0.1:" + std::to_string(server.port()) + "/ibupdates.txt\r\n");
    const std::string address = updateListAddress({config.path()}, defaultUpdateListAddress());
    EXPECT_EQ(check(UpdateCheckMode::Interactive, address).updates.size(), 1u);
    EXPECT_EQ(server.requests(), 1);
}

TEST(UpdateListAddress, UserFolderComesFromXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    const auto folders = updateListFolders();
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], std::filesystem::path("/somewhere/config/tessel"));
    EXPECT_EQ(folders[1], programFolder());
}
