/*
 * Tests the preferences file and the credential store that sits on top of it, with real files in a
 * temporary folder and a secure store kept in memory. Values are saved through one Preferences
 * object and read through a new one on the same path, which shows what reached the disk and not
 * what the first object remembers. The credential tests keep the secure store's map for
 * themselves, so they can look into both places where a credential may be.
 */
#include "platform/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/credential_store.h"

namespace zoo::platform {
namespace {

class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("zoo-prefs-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run with the same process id may have ended before its tear-down and left
        // files here.
        std::filesystem::remove_all(folder);
        // The "sub" folder doesn't exist yet, so a save has to create the missing folders itself.
        file = folder / "sub" / "preferences.json";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::filesystem::path file;
};

TEST_F(PreferencesTest, TypedValuesSurviveASaveAndStayOwnerOnly) {
    {
        Preferences preferences(file);
        preferences.SetString("supabase_session_token", "tok");
        preferences.SetInt("stop_auto_guest_login", 1);
        preferences.SetString("gone", "x");
        preferences.DeleteKey("gone");
        ASSERT_TRUE(preferences.Save());
    }
    Preferences reloaded(file);
    EXPECT_EQ(reloaded.GetString("supabase_session_token"), "tok");
    EXPECT_EQ(reloaded.GetInt("stop_auto_guest_login"), 1);
    EXPECT_FALSE(reloaded.HasKey("gone"));
    // A value of the other type reads as the fallback.
    EXPECT_EQ(reloaded.GetInt("supabase_session_token", 7), 7);
    EXPECT_EQ(reloaded.GetString("stop_auto_guest_login", "fb"), "fb");

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives nobody else
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST_F(PreferencesTest, UnreadableFileCountsAsEmpty) {
    // An output stream doesn't create folders, so this has to come first.
    std::filesystem::create_directories(file.parent_path());
    // The unnamed stream is destroyed at the end of the statement, which writes and closes the
    // file before it is read below.
    std::ofstream(file) << "{not json";
    Preferences preferences(file);
    EXPECT_FALSE(preferences.HasKey("anything"));
    preferences.SetInt("k", 2);
    EXPECT_TRUE(preferences.Save());
    EXPECT_EQ(Preferences(file).GetInt("k"), 2);
}

// Keeps its values in a map that belongs to the test. With `accepts` false, Set refuses and leaves
// the map alone, while Get and Remove work as before.
class FakeSecureStore : public ISecureStore {
  public:
    explicit FakeSecureStore(std::map<std::string, std::string>& values, bool accepts = true)
        : values_(values), accepts_(accepts) {}
    std::optional<std::string> Get(const std::string& key) override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    bool Set(const std::string& key, const std::string& value) override {
        if (!accepts_) return false;
        values_[key] = value;
        return true;
    }
    bool Remove(const std::string& key) override { return values_.erase(key) > 0; }

  private:
    // A reference, so the test can still see the values after giving the fake away. The map has to
    // outlive the store.
    std::map<std::string, std::string>& values_;
    bool accepts_;
};

TEST_F(PreferencesTest, CredentialStoreMovesPlainValuesIntoTheSecureStore) {
    Preferences preferences(file);
    preferences.SetString("supabase_refresh_token", "old-plain");
    // Saved so that the old value is in the file too, and its removal from there can be checked.
    preferences.Save();
    // The same key holds another value here, to show which one wins. After Get, the plain value
    // has replaced "stale" and its plain copy is gone.
    std::map<std::string, std::string> secure = {{"supabase_refresh_token", "stale"},
                                                 {"supabase_session_token", "s"}};
    CredentialStore store(preferences, std::make_unique<FakeSecureStore>(secure));

    EXPECT_EQ(store.Get("supabase_refresh_token"), "old-plain");
    EXPECT_EQ(secure["supabase_refresh_token"], "old-plain");
    EXPECT_FALSE(Preferences(file).HasKey("supabase_refresh_token"));  // gone from the file too
    EXPECT_EQ(store.Get("supabase_session_token"), "s");

    store.Set("supabase_guest_password", "pw");
    EXPECT_EQ(secure["supabase_guest_password"], "pw");
    EXPECT_FALSE(preferences.HasKey("supabase_guest_password"));

    // Now both places hold the key. Remove has to clear both, or the next Get would find the plain
    // copy.
    preferences.SetString("supabase_session_token", "plain");
    store.Remove("supabase_session_token");
    EXPECT_FALSE(secure.count("supabase_session_token"));
    EXPECT_FALSE(preferences.HasKey("supabase_session_token"));
    EXPECT_EQ(store.Get("supabase_session_token"), std::nullopt);
}

TEST_F(PreferencesTest, CredentialStoreFallsBackToPreferences) {
    Preferences preferences(file);
    std::map<std::string, std::string> secure;
    // This fake refuses to store, so the value has to end up in the preferences and be found there
    // again.
    CredentialStore refusing(preferences, std::make_unique<FakeSecureStore>(secure, false));
    refusing.Set("supabase_session_token", "kept");
    EXPECT_EQ(preferences.GetString("supabase_session_token"), "kept");
    EXPECT_EQ(refusing.Get("supabase_session_token"), "kept");

    // A null secure store is allowed, and set, get and remove then work on the preferences alone.
    CredentialStore none(preferences, nullptr);
    EXPECT_FALSE(none.HasSecureStore());
    none.Set("supabase_guest_password", "pw");
    EXPECT_EQ(none.Get("supabase_guest_password"), "pw");
    none.Remove("supabase_guest_password");
    EXPECT_EQ(none.Get("supabase_guest_password"), std::nullopt);
}

}  // namespace
}  // namespace zoo::platform
