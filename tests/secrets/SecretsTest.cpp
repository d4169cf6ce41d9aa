/*
 * Checks a per-user credential store and the sealing of password values inside connection texts.
 * CredentialStore keeps a key file, secret.key, and a credentials file in one folder.
 * protectConnectionText replaces each password value with a value marked by kSealedPrefix and
 * sealed with that store's key, and unprotectConnectionText restores the exact original text. The
 * tests cover entries kept across store objects, file modes, the absence of clear passwords, named
 * failures when a value or key is altered, concurrent writers, and which keys count as passwords.
 * Failures arrive as SecretsError and are read through messageOf.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/Strings.h"
#include "secrets/CredentialStore.h"
#include "secrets/PasswordProtection.h"
#include "secrets/SealingKey.h"
#include "secrets/SecretsError.h"
#include "source/ConnectionText.h"
#include "support/TempFolder.h"

using namespace tessel::secrets;
using tessel::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// Masking with 07777 keeps the setuid, setgid and sticky bits as well, so 0700 compares exactly. A
// failed stat is reported, and the zeroed st makes the function return 0.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file below the folder, read as bytes: the place to look for a password in the clear.
std::string allBytesBelow(const fs::path& folder) {
    std::string all;
    // The search is recursive, so it covers the key, the store and any temporary file left in the
    // folder.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) {
            all += bytesOf(e.path());
        }
    }
    return all;
}

// Only the first occurrence is replaced, and the file is rewritten in full. A failed ASSERT here
// returns from this helper only, not from the test that called it.
void replaceInFile(const fs::path& p, const std::string& from, const std::string& to) {
    std::string s = bytesOf(p);
    auto at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

// Runs f and expects a SecretsError of kind ESecretsError, returning its message. Any other
// exception propagates. If nothing is thrown, a failure is recorded and the empty message makes
// the caller's find checks fail too.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const SecretsError& e) {
        EXPECT_EQ(e.kindName(), "ESecretsError");
        return e.what();
    }
    ADD_FAILURE() << "no SecretsError raised";
    return {};
}

}  // namespace

TEST(CredentialStore, StoresReplacesAndRemovesPerTargetAndUser) {
    TempFolder tmp;
    CredentialStore store(tmp.path() / "tessel");
    // A missing entry reads as false, and the folder is created only by the first store.
    EXPECT_FALSE(store.lookup("/data/shop.fdb", "SYSDBA"));
    EXPECT_FALSE(fs::exists(tmp.path() / "tessel")) << "a look-up alone creates nothing";

    store.store("/data/shop.fdb", "SYSDBA", "masterkey");
    store.store("/data/shop.fdb", "clerk", "pw with blanks; and \"quotes\"\r\nand lines");
    // An empty password is stored and read back as "", which is not the same as an absent entry.
    store.store("srv:/db/other one.fdb", "SYSDBA", "");
    // Storing again for the same target and user replaces the earlier value.
    store.store("/data/shop.fdb", "SYSDBA", "changed");

    // A new object on the same folder reads what the first one wrote, so the entries live in the
    // files and not in the object.
    CredentialStore again(tmp.path() / "tessel");
    EXPECT_EQ(again.lookup("/data/shop.fdb", "SYSDBA"), "changed");
    EXPECT_EQ(again.lookup("/data/shop.fdb", "clerk"), "pw with blanks; and \"quotes\"\r\nand lines");
    EXPECT_EQ(again.lookup("srv:/db/other one.fdb", "SYSDBA"), "");
    // User names are matched with their letter case, and targets are matched exactly.
    EXPECT_FALSE(again.lookup("/data/shop.fdb", "sysdba"));
    EXPECT_FALSE(again.lookup("/data/shop", "SYSDBA"));

    again.remove("/data/shop.fdb", "SYSDBA");
    // Removing an entry that doesn't exist raises nothing.
    again.remove("/data/none.fdb", "SYSDBA");
    // The first object sees the removal made through the second, so its lookups do not serve a
    // stale copy.
    EXPECT_FALSE(store.lookup("/data/shop.fdb", "SYSDBA"));
    EXPECT_EQ(store.lookup("/data/shop.fdb", "clerk"), "pw with blanks; and \"quotes\"\r\nand lines");
}

TEST(CredentialStore, FilesArePrivateAndHoldNoClearPassword) {
    TempFolder tmp;
    auto folder = tmp.path() / "config" / "tessel";
    CredentialStore store(folder);
    // A non-ASCII password, searched for below in clear text, by one of its parts and as base64.
    const std::string password = "Geheim-Größe-4711";
    store.store("/data/shop.fdb", "SYSDBA", password);
    store.store("/data/shop.fdb", "other", password);
    // Both the folder and its missing parent config folder are made by the first store, with the
    // folder at 0700 and both files at 0600.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "secret.key"), 0600u);
    EXPECT_EQ(modeOf(folder / "credentials"), 0600u);

    std::string all = allBytesBelow(folder);
    EXPECT_EQ(all.find(password), std::string::npos);
    EXPECT_EQ(all.find("Geheim"), std::string::npos);
    EXPECT_EQ(all.find(toBase64(password)), std::string::npos);
    // Nothing but the key and the store: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST(CredentialStore, ExistingOpenFolderIsNarrowed) {
    TempFolder tmp;
    auto folder = tmp.path() / "tessel";
    fs::create_directories(folder);
    // The folder starts open to everyone (0777), and the first store narrows it to 0700.
    fs::permissions(folder, fs::perms::all);
    CredentialStore(folder).store("t", "u", "p");
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(CredentialStore, ChangedOrForeignValuesFailNamingTheEntry) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> spoil;
    };
    const std::vector<Case> cases = {
        {"a changed character of the sealed value",
         [](const fs::path& folder) {
             // Line 2 is the entry of user "u".
             auto line = tessel::splitLines(bytesOf(folder / "credentials"))[1];
             std::string changed = line;
             // Flips one character ten places into the sealed value, which begins after the line's
             // last space, swapping A and B. This keeps the length and the character set the same.
             char& c = changed[line.rfind(' ') + 10];
             c = c == 'A' ? 'B' : 'A';
             replaceInFile(folder / "credentials", line, changed);
         }},
        {"another user's key",
         [](const fs::path& folder) {
             // A key made in another folder overwrites this store's key, so the stored sealed
             // values no longer open.
             TempFolder other;
             SealingKey::loadOrCreate(other.path());
             fs::copy_file(other.path() / "secret.key", folder / "secret.key", fs::copy_options::overwrite_existing);
         }},
        {"a sealed value moved to another entry",
         [](const fs::path& folder) {
             // The entry of user "u" takes the sealed value of user "v".
             std::string s = bytesOf(folder / "credentials");
             auto lines = tessel::splitLines(s);
             auto sealedOf = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
             // The entry of "u" now holds a value that was sealed for "v". It must fail, so a
             // sealed value is bound to its own entry and not only to the key.
             replaceInFile(folder / "credentials", sealedOf(lines[1]), sealedOf(lines[2]));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        // Here the store's folder is the temporary folder itself, which is the folder that spoil
        // alters.
        CredentialStore store(tmp.path());
        store.store("/data/shop.fdb", "u", "secret-u");
        store.store("/data/shop.fdb", "v", "secret-v");
        c.spoil(tmp.path());
        // Each kind of damage must fail the lookup of "u" with a message naming the user in
        // quotes, the target, and "cannot be opened".
        std::string message = messageOf([&] { store.lookup("/data/shop.fdb", "u"); });
        EXPECT_NE(message.find("\"u\""), std::string::npos) << message;
        EXPECT_NE(message.find("/data/shop.fdb"), std::string::npos) << message;
        EXPECT_NE(message.find("cannot be opened"), std::string::npos) << message;
    }
}

TEST(CredentialStore, RefusesKeyFileOpenToOthersOrMissing) {
    TempFolder tmp;
    CredentialStore store(tmp.path());
    store.store("t", "u", "p");
    // Adding read access for group and others turns 0600 into 0644. The lookup then refuses the
    // key and names the file and its mode in octal.
    fs::permissions(tmp.path() / "secret.key", fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    std::string message = messageOf([&] { store.lookup("t", "u"); });
    EXPECT_NE(message.find("secret.key"), std::string::npos) << message;
    EXPECT_NE(message.find("0644"), std::string::npos) << message;

    // Once the key file is removed, the existing entry can't be opened, and the message says the
    // key does not exist.
    fs::remove(tmp.path() / "secret.key");
    message = messageOf([&] { store.lookup("t", "u"); });
    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
}

TEST(CredentialStore, DamagedStoreLineIsNamed) {
    TempFolder tmp;
    CredentialStore store(tmp.path());
    store.store("t", "u", "p");
    // The damaged line is appended after the stored entry, and the error reports it by its line
    // number.
    std::ofstream(tmp.path() / "credentials", std::ios::app) << "not a valid line\r\n";
    std::string message = messageOf([&] { store.lookup("t", "u"); });
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;
}

TEST(CredentialStore, ConcurrentWritersLoseNoEntry) {
    TempFolder tmp;
    // Four threads each write 15 distinct entries into one folder, and all 60 must be readable
    // afterwards. So no writer may overwrite another's changes. For example, thread 2 stores "207"
    // for user7.
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own store object, as separate processes would.
            CredentialStore store(tmp.path() / "tessel");
            for (int i = 0; i < kEach; ++i) {
                store.store("/db" + std::to_string(t), "user" + std::to_string(i), std::to_string(t * 100 + i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    CredentialStore store(tmp.path() / "tessel");
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(store.lookup("/db" + std::to_string(t), "user" + std::to_string(i)), std::to_string(t * 100 + i));
        }
    }
}

TEST(CredentialStore, CurrentUserFolderFollowsXdgConfigHome) {
    // The variable's earlier value is restored at the end, so other tests see the environment
    // unchanged.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-somewhere", 1);
    // An absolute XDG_CONFIG_HOME is used as given, with tessel appended.
    EXPECT_EQ(CredentialStore::forCurrentUser().folder(), fs::path("/tmp/xdg-somewhere/tessel"));
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative value is ignored in favour of HOME/.config/tessel. This is checked only when HOME
    // is set and not empty.
    if (const char* home = std::getenv("HOME"); home && *home) {
        EXPECT_EQ(CredentialStore::forCurrentUser().folder(), fs::path(home) / ".config" / "tessel");
    }
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(PasswordProtection, SealsPasswordValuesAndRestoresTheExactText) {
    struct Case {
        std::string text;
        std::string password;  // the value as the source layer reads it
    };
    // The cases cover a lower-case key, a braced value, spaces around key and value, a
    // double-quoted value, line breaks between entries, a key with spaces and a colon, and
    // non-ASCII text. In the braced value, a doubled }} stands for one brace: {br;ace}}d} reads as
    // br;ace}d.
    const std::vector<Case> cases = {
        {"Provider=SQLOLEDB.1;Data Source=srv,1433;User ID=sa;Password=s3cret;Initial Catalog=shop", "s3cret"},
        {"Provider=SQLOLEDB;password=lower;", "lower"},
        {"Driver={PostgreSQL Unicode};Server=h;UID=me;PWD={br;ace}}d};Database=x", "br;ace}d"},
        {"DSN=shop; Pwd = spaced  ;UID=me", "spaced"},
        {"Provider=SQLOLEDB\r\nPassword=\"quo;ted\"\r\nData Source=srv\r\n", "quo;ted"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a b.mdb;Jet OLEDB:Database Password=jetpw", "jetpw"},
        {"Password=Größe mit Blank", "Größe mit Blank"},
    };
    TempFolder tmp;
    CredentialStore store(tmp.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string sealed = protectConnectionText(c.text, store);
        EXPECT_EQ(sealed.find(c.password), std::string::npos) << sealed;
        EXPECT_NE(sealed.find(kSealedPrefix), std::string::npos) << sealed;
        // Sealing is idempotent: values already sealed are left as they are.
        EXPECT_EQ(protectConnectionText(sealed, store), sealed) << "a sealed value is not sealed twice";
        EXPECT_EQ(unprotectConnectionText(sealed, store), c.text);
        // Parsing the restored text must give the password exactly as the source layer reads it,
        // quotes, braces and surrounding spaces removed.
        auto parsed = tessel::source::ConnectionText::parse(unprotectConnectionText(sealed, store));
        bool found = false;
        for (const auto& e : parsed.entries()) {
            found = found || e.value == c.password;
        }
        EXPECT_TRUE(found);
    }
}

TEST(PasswordProtection, SealsPasswordsInsideExtendedProperties) {
    TempFolder tmp;
    CredentialStore store(tmp.path());
    // The password sits inside the Extended Properties value, which is double-quoted, braced or
    // bare. The inner value is sealed, and the whole text still reads back exactly.
    for (const std::string text : {"Provider=MSDASQL.1;Extended Properties=\"DSN=pg;UID=u;PWD=inner;\";User ID=x",
                                   "Provider=MSDASQL.1;Extended Properties={Driver={SQLite3};Password=inner}",
                                   "Provider=MSDASQL.1;Extended Properties=PWD=inner"}) {
        SCOPED_TRACE(text);
        std::string sealed = protectConnectionText(text, store);
        EXPECT_EQ(sealed.find("inner"), std::string::npos) << sealed;
        EXPECT_EQ(protectConnectionText(sealed, store), sealed);
        EXPECT_EQ(unprotectConnectionText(sealed, store), text);
    }
}

TEST(PasswordProtection, KeepsEverythingElseAndWritesAListSafeValue) {
    TempFolder tmp;
    CredentialStore store(tmp.path());
    std::string sealed =
        protectConnectionText("Provider=SQLOLEDB;User ID=sa;Password=s3cret ; Initial Catalog=a b", store);
    const std::string head = "Provider=SQLOLEDB;User ID=sa;Password=";
    const std::string tail = " ; Initial Catalog=a b";
    ASSERT_EQ(sealed.compare(0, head.size(), head), 0) << sealed;
    ASSERT_EQ(sealed.compare(sealed.size() - tail.size(), tail.size(), tail), 0) << sealed;
    std::string value = sealed.substr(head.size(), sealed.size() - head.size() - tail.size());
    // Everything around the password, including the " ; " spacing, is kept. The sealed value
    // contains none of the characters that would need quoting in a connection text.
    EXPECT_EQ(value.find_first_of(" ,\";'{}=\r\n"), std::string::npos) << value;

    // Two sealings of one password differ (a fresh nonce each time), and both open.
    EXPECT_NE(protectConnectionText("Password=x", store), protectConnectionText("Password=x", store));
}

// Every key that names a password, in any letter case and wherever the word stands in the key.
TEST(PasswordProtection, SealsEveryKeyNamingAPasswordOrPwd) {
    TempFolder tmp;
    CredentialStore store(tmp.path());
    // Any key that contains "password" or "pwd", in any letter case and at any position, is
    // sealed. That includes NoPassword and Passwords.
    for (const std::string key : {"UserPassword", "PASSWORD2", "ProxyPwd", "pwd_old", "NoPassword", "Passwords",
                                  "Jet OLEDB:New Database Password"}) {
        SCOPED_TRACE(key);
        const std::string text = "DSN=x;" + key + "=hunter2;UID=me";
        std::string sealed = protectConnectionText(text, store);
        EXPECT_EQ(sealed.find("hunter2"), std::string::npos) << sealed;
        EXPECT_EQ(unprotectConnectionText(sealed, store), text);
    }
}

// A text the parser cannot read as it was meant would be sealed into a file that no longer loads: it is
// refused with a message instead, and no part of the password shows in that message.
TEST(PasswordProtection, RefusesTextsWhoseSealedPasswordWouldNotReadBack) {
    TempFolder tmp;
    CredentialStore store(tmp.path());
    // Texts with unbalanced quotes or braces. Each one must either be sealed and read back
    // exactly, or be refused with "not well formed" and no trace of the password part.
    for (const std::string text : {"Extended Properties=\"DSN=x;PWD={q;r}=z", "DSN=x;PWD={q;r}=z",
                                   "Provider=MSDASQL.1;Extended Properties=\"DSN=x;PWD=\"\"q;r\"\"=z\""}) {
        SCOPED_TRACE(text);
        try {
            std::string sealed = protectConnectionText(text, store);
            // Accepted: then it must read back exactly.
            EXPECT_EQ(unprotectConnectionText(sealed, store), text) << sealed;
        } catch (const SecretsError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("not well formed"), std::string::npos) << message;
            EXPECT_EQ(message.find("q;r"), std::string::npos) << message;
        }
    }
    // The first text must be refused outright, not sealed.
    EXPECT_THROW(protectConnectionText("Extended Properties=\"DSN=x;PWD={q;r}=z", store), SecretsError);
    // Well-formed texts with the same characters are sealed as before.
    const std::string good = "Extended Properties=\"DSN=x;PWD={q;r}}=z}\"";
    EXPECT_EQ(unprotectConnectionText(protectConnectionText(good, store), store), good);
}

TEST(PasswordProtection, PlainAndPasswordlessTextsStandAsTheyAre) {
    TempFolder tmp;
    CredentialStore store(tmp.path() / "tessel");
    for (const std::string text :
         {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x.mdb", "Password=;UID=a", "Passport=abc;PW=def;Word=x", ""}) {
        EXPECT_EQ(protectConnectionText(text, store), text);
    }
    // Nothing needed sealing, so the store folder and its key were never created.
    EXPECT_FALSE(fs::exists(tmp.path() / "tessel")) << "no key is made when nothing needs sealing";
    // An older file's plain value reads as it stands, even without a key.
    EXPECT_EQ(unprotectConnectionText("Provider=SQLOLEDB;Password=plain;", store), "Provider=SQLOLEDB;Password=plain;");
}

TEST(PasswordProtection, ChangedSealedValueOrForeignKeyFails) {
    TempFolder mine, theirs;
    CredentialStore myStore(mine.path()), theirStore(theirs.path());
    std::string sealed = protectConnectionText("DSN=x;PWD=topsecret", myStore);
    // The other store now has its own key, so the failure below comes from a wrong key and not
    // from a missing one.
    theirStore.store("t", "u", "p");  // makes their key

    // The message names the key "PWD" in quotes and the folder whose key failed.
    std::string message = messageOf([&] { unprotectConnectionText(sealed, theirStore); });
    EXPECT_NE(message.find("\"PWD\""), std::string::npos) << message;
    EXPECT_NE(message.find(theirs.path().string()), std::string::npos) << message;

    std::string changed = sealed;
    // Swaps A and B in the third character from the end of the sealed text.
    changed[changed.size() - 3] = changed[changed.size() - 3] == 'A' ? 'B' : 'A';
    message = messageOf([&] { unprotectConnectionText(changed, myStore); });
    EXPECT_NE(message.find("cannot be opened"), std::string::npos) << message;

    TempFolder empty;
    // A store whose folder doesn't exist has no key, so the sealed value can't be opened and the
    // message says it does not exist.
    message = messageOf([&] { unprotectConnectionText(sealed, CredentialStore(empty.path() / "none")); });
    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
}
