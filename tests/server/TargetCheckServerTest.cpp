// The target judged before a run, against the private Firebird server: a login the server refuses is told as
// such (for a database that exists and for one still to be made), and a right login tells what the run will do.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "PrivateServer.h"
#include "migrate/TargetCheck.h"
#include "support/TestDatabase.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

class TargetCheckServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_server = std::make_unique<PrivateServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        if (!s_server->running()) {
            GTEST_SKIP() << "no private Firebird server: " << s_server->whyNotRunning();
        }
    }
    static std::unique_ptr<TConvertInfo> settings(const std::string& target, const std::string& password) {
        auto info = std::make_unique<TConvertInfo>();
        info->IBFileName = target;
        info->IBUserName = "SYSDBA";
        info->IBPassword = password;
        return info;
    }

    static std::unique_ptr<PrivateServer> s_server;
};

std::unique_ptr<PrivateServer> TargetCheckServer::s_server;

TEST_F(TargetCheckServer, WrongPasswordIsToldForAnExistingAndANewDatabase) {
    TestDatabase existing(s_server->target("judged.fdb"), 3);
    for (const std::string name : {"judged.fdb", "not-yet.fdb"}) {
        SCOPED_TRACE(name);
        const std::string target = s_server->target(name);
        try {
            CheckTarget(*settings(target, "not-the-key"));
            ADD_FAILURE() << "a refused login must stop the check";
        } catch (const Exception& e) {
            const std::string message = e.message();
            EXPECT_NE(message.find("The server of " + target + " refused the user name \"SYSDBA\" or its password"),
                      std::string::npos)
                << message;
            EXPECT_EQ(message.find("not-the-key"), std::string::npos) << message;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(s_server->dataFile("not-yet.fdb")));
}

TEST_F(TargetCheckServer, RightLoginTellsWhatTheRunWillDo) {
    TestDatabase existing(s_server->target("kept.fdb"), 3);
    auto info = settings(existing.fileName(), "masterkey");
    EXPECT_THROW(CheckTarget(*info), Exception);  // neither replaced nor used
    info->DeleteExisting = true;
    EXPECT_EQ(CheckTarget(*info).fate, TTargetFate::ReplaceDatabase);
    info->DeleteExisting = false;
    info->UseExisting = true;
    EXPECT_EQ(CheckTarget(*info).fate, TTargetFate::UseDatabase);
    const auto fresh = CheckTarget(*settings(s_server->target("fresh.fdb"), "masterkey"));
    EXPECT_EQ(fresh.fate, TTargetFate::CreateDatabase);
    EXPECT_NE(fresh.text.find("The server accepts the login"), std::string::npos) << fresh.text;
    EXPECT_FALSE(std::filesystem::exists(s_server->dataFile("fresh.fdb")));
}

}  // namespace
