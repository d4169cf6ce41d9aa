// The driver manager's lists of data sources and drivers, read from a private configuration so that the
// test knows what they must hold.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "source/odbc/OdbcDrivers.h"
#include "support/TempFolder.h"

using tessel::testing::TempFolder;

namespace {

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(OdbcDrivers, ListsTheDriversAndDataSourcesOfTheConfiguration) {
    TempFolder dir;
    dir.write("odbcinst.ini",
              "[Tessel Test Driver]\nDescription=first\nDriver=/nonexistent/libfirst.so\n\n"
              "[Second {Driver}; x]\nDriver=/nonexistent/libsecond.so\n");
    dir.write("odbc.ini", "[tessel-system-dsn]\nDriver=Tessel Test Driver\n");
    dir.write("user.ini", "[tessel-user-dsn]\nDriver=Tessel Test Driver\n");
    ScopedEnv system("ODBCSYSINI", dir.path().string());
    ScopedEnv user("ODBCINI", dir.file("user.ini"));

    EXPECT_EQ(tessel::source::odbc::driverNames(),
              (std::vector<std::string>{"Tessel Test Driver", "Second {Driver}; x"}));
    const auto sources = tessel::source::odbc::dataSourceNames();
    EXPECT_EQ(sources, (std::vector<std::string>{"tessel-user-dsn", "tessel-system-dsn"}));
}
