/*
 * Exercises a Keychain through its file: items are stored, replaced, read and removed by service
 * and account, and a second instance on the same path confirms that the state lives in the file.
 * After a store the tests check that the file is readable by its owner alone, also when it had
 * been loosened or when writes are deferred. The last test collects the log across successful,
 * damaged and impossible accesses and searches it for the password.
 */
#include "platform/foundation/Keychain.h"

#include "TemporaryHome.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

class KeychainTest : public TemporaryHome {
protected:
    // Permission bits alone, without the file type. If stat fails, the expectation reports it and
    // the zeroed struct makes the result 0.
    static unsigned mode(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 0777;
    }
    static constexpr std::string_view kSecret = "s3cr3t-Passw0rd";
};

TEST_F(KeychainTest, ItemsAreFoundByServiceAndAccount) {
    Keychain keychain = Keychain::standard();
    EXPECT_EQ(keychain.path(), appendingPathComponent(Home::library(), "Keychain.plist"));
    auto none = keychain.password("Twitter", "ann");
    ASSERT_TRUE(none);
    // A missing item is a successful lookup holding no value, not an error.
    EXPECT_EQ(*none, std::nullopt);

    ASSERT_TRUE(keychain.setPassword("Twitter", "ann", "one"));
    ASSERT_TRUE(keychain.setPassword("Twitter", "bob", "two"));
    ASSERT_TRUE(keychain.setPassword("Facebook", "ann", "three"));
    ASSERT_TRUE(keychain.setPassword("Twitter", "ann", "four"));
    EXPECT_EQ(mode(keychain.path()), 0600u);

    // Another instance on the same file sees the same items.
    Keychain other(keychain.path());
    EXPECT_EQ(other.password("Twitter", "ann").value(), "four");
    EXPECT_EQ(other.password("Twitter", "bob").value(), "two");
    EXPECT_EQ(other.password("Facebook", "ann").value(), "three");
    EXPECT_EQ(other.password("Facebook", "bob").value(), std::nullopt);

    ASSERT_TRUE(other.removePassword("Twitter", "ann"));
    // Removing what is already gone, or was never there, succeeds as well.
    ASSERT_TRUE(other.removePassword("Twitter", "ann"));
    ASSERT_TRUE(other.removePassword("Nothing", "ann"));
    EXPECT_EQ(keychain.password("Twitter", "ann").value(), std::nullopt);
    EXPECT_EQ(keychain.password("Twitter", "bob").value(), "two");
}

TEST_F(KeychainTest, LoosenedFileIsMadeOwnerOnlyAgain) {
    Keychain keychain = Keychain::standard();
    ASSERT_TRUE(keychain.setPassword("s", "a", "p"));
    ASSERT_EQ(::chmod(keychain.path().c_str(), 0644), 0);
    ASSERT_TRUE(keychain.setPassword("s", "b", "q"));
    EXPECT_EQ(mode(keychain.path()), 0600u);
}

// An autosave hands its files to the writer thread; a keychain stored then is still reported as
// stored, and comes out owner-only, whether it is new or was loosened.
TEST_F(KeychainTest, StoredWhileWritesAreDeferred) {
    Keychain keychain = Keychain::standard();
    const auto storeDeferred = [&keychain](std::string_view account, std::string_view password) {
        // Lives until the lambda returns, so the result of setPassword is formed while writes are
        // still deferred.
        DeferredWrites deferred;
        return keychain.setPassword("s", account, password);
    };
    const Expected<void> first = storeDeferred("a", "p");
    EXPECT_TRUE(first) << (first ? "" : first.error().message);
    EXPECT_EQ(mode(keychain.path()), 0600u);

    ASSERT_EQ(::chmod(keychain.path().c_str(), 0644), 0);
    const Expected<void> second = storeDeferred("b", "q");
    EXPECT_TRUE(second) << (second ? "" : second.error().message);
    EXPECT_EQ(mode(keychain.path()), 0600u);
    // A fresh instance took no part in the earlier calls, so the second password has to come from
    // the file.
    EXPECT_EQ(Keychain(keychain.path()).password("s", "b").value(), "q");
}

// Whatever goes wrong, the password itself never reaches the log.
TEST_F(KeychainTest, PasswordsAreNeverLogged) {
    LogCapture capture;
    Keychain keychain = Keychain::standard();
    ASSERT_TRUE(keychain.setPassword("Twitter", "ann", kSecret));
    EXPECT_EQ(keychain.password("Twitter", "ann").value(), kSecret);

    // A damaged file is moved aside (and logged) and a new one started.
    ASSERT_TRUE(writeFileAtomically(keychain.path(), std::string_view("garbage")));
    // The unreadable file counts as an empty keychain: the lookup succeeds without a value.
    EXPECT_EQ(keychain.password("Twitter", "ann").value(), std::nullopt);
    EXPECT_TRUE(FileManager::fileExists(keychain.path() + ".corrupt"));
    ASSERT_TRUE(keychain.setPassword("Twitter", "ann", kSecret));

    // A write that cannot happen fails and is logged, without the password.
    Keychain blocked(appendingPathComponent(keychain.path(), "inside-a-file.plist"));
    // The path treats the keychain's own file as a directory, so nothing can be created there.
    EXPECT_FALSE(blocked.setPassword("Twitter", "ann", kSecret));

    // With no lines captured, the loop below would pass without checking anything.
    EXPECT_FALSE(capture.lines().empty());
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}
