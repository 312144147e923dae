// The start-up step, the title's probe and the session start, against the stand-in.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <fstream>

#include "menu_fixture.h"
#include "platform/application.h"

namespace zoo::frontend::testing {
namespace {

class TitleTest : public MenuTest {
  protected:
    ui::Text& Status() { return *menu->titleConnectionStatusText; }
    // The probe has ended once either of these texts is up; while it runs, the text is "Checking
    // connection...".
    bool Titled() { return Status().text() == "Click to Start" || Status().text() == "Offline"; }
    /// Presses "Click to Start" and waits for the session start to finish.
    void ClickToStart() {
        // A failed ASSERT leaves only this helper, so callers that must stop as well wrap the call
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(menu->clickToStartButton->interactable());
        menu->clickToStartButton->onClick.Invoke();
        // The click itself raises the overlay, so a hidden overlay here means that the start has
        // ended, not that it has yet to begin.
        ASSERT_TRUE(Until([&] { return !OverlayShown(); }));
    }
    /// A new client run against the same stand-in.
    void FreshRun() {
        // Destroyed first, because assigning the new engine directly would construct it while the
        // old one was still alive.
        engine.reset();
        engine = std::make_unique<engine::Engine>(clock);
        standIn.ClearFaults();
        standIn.ClearRequests();
        // A static that survives the engine. Left true by an earlier run, it would make the next
        // menu skip the title.
        MainMenuManager::versionCheckPassed = false;
    }
};

TEST_F(TitleTest, FreshStartProbesThenOffersClickToStart) {
    LoadMenu();
    // The capture must begin before the first frame, since that is when the start-up step writes
    // its line.
    LogCapture log;
    Frame();
    EXPECT_EQ(Status().text(), "Checking connection...");
    EXPECT_FALSE(menu->clickToStartButton->interactable());
    ASSERT_TRUE(Until([&] { return Titled(); }));
    EXPECT_EQ(Status().text(), "Click to Start");
    EXPECT_TRUE(menu->clickToStartButton->interactable());
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[MainMenuManager] Start() - canBypass: False, versionCheckPassed: False, hasSession: "
        "False, IsReturningFromGame: False"));
    auto probes = standIn.RequestsTo("/");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].method, "GET");
    // Nothing else is asked before the player clicks.
    EXPECT_EQ(standIn.RequestCount(), 1u);
}

TEST_F(TitleTest, ProbeCountsAnyReplyAsOnlineAndNoReplyAsOffline) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* status;
    };
    // What counts is whether a reply comes, not what it says: a 500 still proves the backend can
    // be reached, while a refused connection, a stalled one and an empty address do not.
    const Case cases[] = {
        {"500",
         [this] {
             standIn.AddFault({"GET", "/"}, Fault::Status(500));
         },
         "Click to Start"},
        {"refused", [this] { settings.supabaseUrl = "http://127.0.0.1:1"; }, "Offline"},
        {"time-out",
         [this] {
             standIn.AddFault({"GET", "/"}, Fault::Stalled());
         },
         "Offline"},
        {"empty base URL", [this] { settings.supabaseUrl.clear(); }, "Offline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is its own client run.
        engine.reset();
        engine = std::make_unique<engine::Engine>(clock);
        standIn.ClearFaults();
        standIn.SetRefusing(false);
        // Two of the cases change this address, so it is put back before each one arranges its own
        // condition.
        settings.supabaseUrl = standIn.BaseUrl();
        // Has to come before LoadMenu, so that the condition is in place when the probe goes out.
        // No case clicks the button, so the version check never passes here and needs no reset
        // between runs.
        c.arrange();
        LoadMenu();
        ASSERT_TRUE(Until([&] { return Titled(); }));
        EXPECT_EQ(Status().text(), c.status);
        EXPECT_EQ(menu->clickToStartButton->interactable(), std::string(c.status) != "Offline");
        EXPECT_FALSE(OverlayShown());
        // Offline is final: no retry.
        Run(2.0);
        EXPECT_EQ(Status().text(), c.status);
    }
}

// With nobody signed in, the click still reads the version file once and passes the check; then
// the login screen is shown in place of home and its start popup opens.
TEST_F(TitleTest, ClickToStartWithoutSessionOpensTheLoginScreen) {
    LoadMenu();
    ASSERT_TRUE(Until([&] { return Titled(); }));
    ClickToStart();
    EXPECT_TRUE(MainMenuManager::versionCheckPassed);
    EXPECT_FALSE(HomeShown());
    EXPECT_TRUE(menu->loginButtonsContainer->activeSelf());
    EXPECT_EQ(LoginScreenAlpha(), 1.0f);
    EXPECT_TRUE(UntilPopup(LoginScreen::kStartPopupId));
    EXPECT_EQ(standIn.RequestsTo("/storage/v1/object/metadata/versiondata").size(), 1u);
}

// Follows one successful start from end to end: the overlay goes up, the version file is read, the
// stored session is verified, the profile is loaded and home appears with the player's name and
// trophies.
TEST_F(TitleTest, SessionStartShowsLoggingInAndGoesHomeWithAVerifiedSession) {
    auto session = StoreSession("ann@example.com", "secret123");
    SetProfile(session.userId,
               {{"username", "Ann"}, {"trophies", 321}, {"tutorial_stage", "completed"}});
    // On loopback the whole start can finish inside the click; the held version file keeps
    // "Logging in..." up long enough to be seen.
    standIn.AddFault({"GET", "/storage/v1/object/metadata/versiondata"}, Fault::Delayed(100));
    LoadMenu();
    ASSERT_TRUE(Until([&] { return Titled(); }));
    LogCapture log;
    // Invoked directly because ClickToStart would return only after the overlay had gone, and the
    // next checks need to see it.
    menu->clickToStartButton->onClick.Invoke();
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(presentation::LoadingScreen::instance()->loadingText->text(), "Logging in...");
    EXPECT_FALSE(presentation::LoadingScreen::instance()->cancelButton->gameObject().activeSelf());
    EXPECT_FALSE(menu->loginButtonsContainer->activeSelf());
    ASSERT_TRUE(Until([&] { return !OverlayShown(); }));
    EXPECT_TRUE(HomeShown());
    EXPECT_EQ(menu->usernameText->text(), "Ann");
    EXPECT_EQ(menu->trophiesText->text(), "321");
    EXPECT_FALSE(menu->clickToStartButton->interactable());
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "[MainMenuManager] Checking app version. Current version: " +
                                         platform::ApplicationVersion()));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[MainMenuManager] Session verified: True"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[MainMenu] Profile loaded: Ann (321 trophies)"));
    // The greeting comes once the version check has passed in this run.
    EXPECT_TRUE(UntilPopup("warning"));
    EXPECT_NE(PopupText().find("Welcome to Zoovanta beta test."), std::string::npos);
}

// Shows how the answer to the session check decides the screen. A 500 says nothing about the
// session, so the stored user goes home; a 401 rejects it and leads to the login screen; an array
// where an object is expected raises an exception, which is logged and also ends at the login
// screen.
TEST_F(TitleTest, SessionStartOutcomes) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool home;
    };
    const Case cases[] = {
        // The stored user is still known when the check fails for another reason.
        {"verify fails, user known",
         [this] {
             standIn.AddFault({"GET", "/auth/v1/user"}, Fault::Status(500));
         },
         true},
        {"401 signs out",
         [this] {
             standIn.AddFault({"GET", "/auth/v1/user"}, Fault::Status(401));
         },
         false},
        // A reply that cannot be read throws inside the session start.
        {"error",
         [this] {
             standIn.AddFault({"GET", "/auth/v1/user"},
                              Fault::Status(200, "[1,2]", "application/json"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        engine = std::make_unique<engine::Engine>(clock);
        standIn.ClearFaults();
        // Each case needs the title, and the check passed by the case before would skip it.
        MainMenuManager::versionCheckPassed = false;
        // Stored anew for each case, since the 401 case signs its player out.
        StoreSession("bo@example.com", "secret123");
        c.arrange();
        LoadMenu();
        ASSERT_TRUE(Until([&] { return Titled(); }));
        LogCapture log;
        menu->clickToStartButton->onClick.Invoke();
        ASSERT_TRUE(Until([&] { return !OverlayShown(); }));
        EXPECT_EQ(HomeShown(), c.home);
        EXPECT_EQ(LoginScreenAlpha(), c.home ? 0.0f : 1.0f);
        if (std::string(c.name) == "error") {
            EXPECT_TRUE(log.ContainsSubstring(
                LogLevel::Error, "[MainMenuManager] Exception during InitializeUserSession: "));
        }
        // A further second shows that the overlay stays down and nothing late brings it back.
        Run(1.0);
        EXPECT_FALSE(OverlayShown());
    }
}

TEST_F(TitleTest, VersionFileBlocksOnlyWhenItSaysSo) {
    // One revision past this build, written with a "v" as the file may write it.
    const std::string newer = "v" + platform::ApplicationVersion() + ".1";
    // The warning doubles as the expected outcome: when it is empty the check must pass and login
    // must open, otherwise the start must stop at a popup holding this text.
    struct Case {
        std::string name;
        std::function<void(standin::StandIn&)> arrange;
        std::string warning;  // empty: not blocked
    };
    // Only a readable file that names a newer version or declares maintenance blocks the player. A
    // missing, broken or empty file lets the start go on, as does an equal or blank version. The
    // outdated warning repeats the version as the file wrote it, with its "v", and a blank
    // maintenance message is replaced by a standard sentence.
    const Case cases[] = {
        {"outdated",
         [&](standin::StandIn& s) {
             s.SetVersionData({{"latestVersion", newer},
                               {"playStoreUrl", "https://play.example.com/zoo"},
                               {"underMaintenance", false}});
         },
         "A new version (" + newer + ") is available. Please update to continue."},
        {"maintenance, empty message",
         [](standin::StandIn& s) {
             s.SetVersionData({{"latestVersion", "0.0.1"},
                               {"underMaintenance", true},
                               {"maintenanceMessage", ""}});
         },
         "The game is currently under maintenance. Please try again later."},
        {"maintenance message",
         [](standin::StandIn& s) {
             s.SetVersionData({{"underMaintenance", true}, {"maintenanceMessage", "Back at 5."}});
         },
         "Back at 5."},
        {"same version",
         [](standin::StandIn& s) {
             s.SetVersionData({{"latestVersion", platform::ApplicationVersion()}});
         },
         ""},
        {"no latest version",
         [](standin::StandIn& s) {
             s.SetVersionData({{"latestVersion", ""}});
         },
         ""},
        {"404",
         [](standin::StandIn& s) {
             s.AddFault({"GET", "/storage/v1/object/metadata/versiondata"}, Fault::Status(404));
         },
         ""},
        {"garbage",
         [](standin::StandIn& s) { s.PutObject("metadata", "versiondata", "\x01not json"); }, ""},
        {"empty file", [](standin::StandIn& s) { s.PutObject("metadata", "versiondata", ""); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before arrange, because it clears the faults and would otherwise remove the 404
        // that a case has just set up.
        FreshRun();
        c.arrange(standIn);
        LoadMenu();
        ASSERT_TRUE(Until([&] { return Titled(); }));
        menu->clickToStartButton->onClick.Invoke();
        ASSERT_TRUE(Until([&] { return !OverlayShown(); }));
        EXPECT_EQ(MainMenuManager::versionCheckPassed, c.warning.empty());
        if (!c.warning.empty()) {
            ASSERT_TRUE(UntilPopup("warning"));
            EXPECT_NE(PopupText().find(c.warning), std::string::npos) << PopupText();
            // The warning has no way round it: OK is offered, but no Cancel.
            EXPECT_EQ(PopupText().find("Cancel"), std::string::npos);
            // Blocked: no session check; the title stays behind the warning.
            EXPECT_TRUE(standIn.RequestsTo("/auth/v1/user").empty());
            EXPECT_FALSE(HomeShown());
            // The login screen is fully shown at 1, so another value means it was not opened
            // behind the warning.
            EXPECT_NE(LoginScreenAlpha(), 1.0f);
        } else {
            EXPECT_TRUE(UntilPopup(LoginScreen::kStartPopupId));
        }
        // FreshRun does not touch the stored version file, so it is put back to a harmless one
        // here; otherwise a case's file would carry over into the next.
        standIn.SetVersionData({{"latestVersion", "0.0.0"}, {"underMaintenance", false}});
    }
}

/// The desktop's opener replaced for a test: an `xdg-open` first on PATH that writes the address
/// it was given, one a line, into a pipe the test reads.
class FakeOpener {
  public:
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing a pipe or a script.
    FakeOpener()
        : folder_(std::filesystem::temp_directory_path() /
                  ("zoo-opener-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        const auto pipe = folder_ / "opened";
        ::mkfifo(pipe.c_str(), 0600);
        const auto script = folder_ / "xdg-open";
        // The stream is a temporary that closes at the end of this statement, so the script is
        // completely written before it can be run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << pipe.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        ::setenv("PATH", (folder_.string() + ":" + oldPath_).c_str(), 1);
        // Held open, so the opener's write never waits for a reader.
        fd_ = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    }
    ~FakeOpener() {
        ::close(fd_);
        ::setenv("PATH", oldPath_.c_str(), 1);
        // Removes the script and the pipe along with the folder, so an opener still running at
        // this point would have lost its pipe. Tests therefore wait for the addresses they expect
        // before they end.
        std::filesystem::remove_all(folder_);
    }
    /// The next address opened, waiting for it up to ten seconds; empty when none came.
    std::string Next() {
        // One read may bring several addresses or part of one. If "a\nb\n" arrives, this call
        // returns "a" and leaves "b\n" in the buffer, and the next call returns "b" without
        // waiting on the pipe.
        while (buffer_.find('\n') == std::string::npos) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 10000) <= 0) return "";
            char chunk[256];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            // Zero or an error is treated like a timeout: the caller gets an empty string, and a
            // partly received line stays in the buffer.
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        const size_t end = buffer_.find('\n');
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
    }

  private:
    std::filesystem::path folder_;
    std::string oldPath_;
    // Bytes read from the pipe but not yet returned; they are kept from one call of Next to the
    // next.
    std::string buffer_;
    int fd_ = -1;
};

// Each case is blocked by the version check and has its warning confirmed with OK. An outdated
// client is sent to the store address if that is a web address, and nowhere if it is a file path
// or empty; maintenance leads to the game's own page.
TEST_F(TitleTest, TheBlockingWarningsOkOpensOnlyWebAddresses) {
    FakeOpener opener;
    const std::string newer = "v" + platform::ApplicationVersion() + ".1";
    struct Case {
        const char* name;
        Json versionData;
        bool opens;
    };
    // Those that open nothing come first: anything they started would be read before the
    // addresses that are opened.
    const Case cases[] = {
        {"store address not a web address",
         {{"latestVersion", newer}, {"playStoreUrl", "file:///etc/passwd"}},
         false},
        {"no store address", {{"latestVersion", newer}, {"playStoreUrl", ""}}, false},
        {"maintenance", {{"underMaintenance", true}}, true},
        {"store address",
         {{"latestVersion", newer}, {"playStoreUrl", "https://play.example.com/zoo"}},
         true},
    };
    // Filled in case order, so the final comparison checks the order of the opened addresses as
    // well as their text.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun();
        standIn.SetVersionData(c.versionData);
        settings.gameWebPageUrl = "https://zoovanta.example/";
        LoadMenu();
        ASSERT_TRUE(Until([&] { return Titled(); }));
        menu->clickToStartButton->onClick.Invoke();
        ASSERT_TRUE(UntilPopup("warning"));
        Click("OK");
        // Gives the opener time to start and write before the next client run begins.
        Run(0.2);
        if (c.opens)
            expected.push_back(c.versionData.contains("playStoreUrl")
                                   ? c.versionData["playStoreUrl"].get<std::string>()
                                   : settings.gameWebPageUrl);
    }
    // Reads just as many lines as are expected, here two. Had the file address been opened, it
    // would be the first line and push the others back, so the comparison would fail.
    std::vector<std::string> opened;
    for (size_t i = 0; i < expected.size(); ++i) opened.push_back(opener.Next());
    EXPECT_EQ(opened, expected);
}

// A blocked player must not be stuck. Both routes into the block, from the title and from a
// finished match, have to end at a usable title whose button runs the version check again.
TEST_F(TitleTest, AfterABlockTheTitleOffersItsStartAgainAndAPressChecksOnceMore) {
    FakeOpener opener;  // the maintenance warning's OK opens the game's page
    struct Case {
        const char* name;
        bool returningWithASession;  // the title was skipped on the way to the block
    };
    for (const Case& c : {Case{"from the title", false}, Case{"back from a match", true}}) {
        SCOPED_TRACE(c.name);
        FreshRun();
        if (c.returningWithASession) {
            StoreSession("ro@example.com", "secret123");
            // A static that the menu reads when it starts, so it is set before LoadMenu.
            Network::IsReturningFromGame = true;
        }
        standIn.SetVersionData({{"underMaintenance", true}, {"maintenanceMessage", "Back at 5."}});
        LoadMenu();
        // The returning player never sees the title at first: the check runs by itself and the
        // warning appears without a click.
        if (!c.returningWithASession) {
            ASSERT_TRUE(Until([&] { return Titled(); }));
            ASSERT_NO_FATAL_FAILURE(ClickToStart());
        }
        ASSERT_TRUE(UntilPopup("warning"));
        Click("OK");
        // The opener runs on its own, later on a busy machine: its address is in before the
        // folder it writes into goes with the test.
        EXPECT_EQ(opener.Next(), settings.gameWebPageUrl);
        Run(0.5);
        EXPECT_FALSE(OverlayShown());
        EXPECT_FALSE(HomeShown());
        // The returning run had skipped the title, so here it must have been brought up after the
        // block, not merely left in place.
        ASSERT_TRUE(menu->clickToStartButton->gameObject().activeInHierarchy());
        EXPECT_TRUE(Status().gameObject().activeInHierarchy());
        EXPECT_EQ(Status().text(), "Click to Start");

        // Maintenance is over; the same title lets the player in.
        standIn.SetVersionData({{"underMaintenance", false}});
        ASSERT_NO_FATAL_FAILURE(ClickToStart());
        // One read led to the block and one followed the new press. FreshRun cleared the record,
        // so reads from the other case are not counted.
        EXPECT_EQ(standIn.RequestsTo("/storage/v1/object/metadata/versiondata").size(), 2u);
        EXPECT_TRUE(MainMenuManager::versionCheckPassed);
        // The stored session is used now that the check has passed, so the returning player goes
        // straight home while the other is asked to log in.
        if (c.returningWithASession)
            EXPECT_TRUE(Until([&] { return HomeShown(); }));
        else
            EXPECT_TRUE(UntilPopup(LoginScreen::kStartPopupId));
    }
}

// Coming back from a match replaces the probe and the click, but the version file and the session
// are still each checked once.
TEST_F(TitleTest, ReturningFromAMatchSkipsTheTitleButChecksVersionAndSession) {
    auto session = StoreSession("cy@example.com", "secret123");
    Network::IsReturningFromGame = true;
    Network::WasUnexpectedDisconnect = true;
    LoadMenu();
    LogCapture log;
    ASSERT_TRUE(Until([&] { return HomeShown() && !OverlayShown(); }));
    EXPECT_TRUE(standIn.RequestsTo("/").empty());
    EXPECT_EQ(standIn.RequestsTo("/storage/v1/object/metadata/versiondata").size(), 1u);
    EXPECT_EQ(standIn.RequestsTo("/auth/v1/user").size(), 1u);
    // Both flags are used up by this start, so a later menu load would not take itself for another
    // return or report the disconnect twice.
    EXPECT_FALSE(Network::IsReturningFromGame);
    EXPECT_FALSE(Network::WasUnexpectedDisconnect);
    // The other two conditions are False in this line, so the bypass rests on the return from the
    // game alone, even though a session is stored.
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "[MainMenuManager] Start() - canBypass: True, versionCheckPassed: "
                             "False, hasSession: False, IsReturningFromGame: True"));
    // The unexpected end of the last match is reported first.
    ASSERT_TRUE(UntilPopup("warning"));
    EXPECT_NE(PopupText().find("Disconnected from match."), std::string::npos) << PopupText();
}

TEST_F(TitleTest, VersionCheckPassedEarlierInTheRunSkipsTheTitle) {
    // Set by hand to stand for an earlier start in the same process. With no session stored, the
    // skipped title leads to the login screen without a probe.
    MainMenuManager::versionCheckPassed = true;
    LoadMenu();
    ASSERT_TRUE(Until([&] { return LoginScreenAlpha() == 1.0f && !OverlayShown(); }));
    EXPECT_TRUE(standIn.RequestsTo("/").empty());
    EXPECT_TRUE(UntilPopup(LoginScreen::kStartPopupId));
}

TEST_F(TitleTest, LocalTestModeOpensHomeWithoutAnyBackendCall) {
    ::setenv("LOCAL_TEST", "True", 1);
    LoadMenu();
    std::vector<MainMenuManager::ProfileData> fetched;
    // Subscribed before the first frame runs, so the profile announced during start-up is not
    // missed.
    auto token = MainMenuManager::OnLocalProfileFetched().Subscribe(
        [&](const MainMenuManager::ProfileData& p) { fetched.push_back(p); });
    LogCapture log;
    ASSERT_TRUE(Until([&] { return HomeShown() && !OverlayShown(); }));
    // The handler writes into a local vector, so it must not stay subscribed after the test.
    MainMenuManager::OnLocalProfileFetched().Unsubscribe(token);
    ::unsetenv("LOCAL_TEST");
    // Not even the title's probe is sent in this mode, nor is the version file read.
    EXPECT_EQ(standIn.RequestCount(), 0u);
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[MainMenuManager] Local Test Mode active. Bypassing user session initialization."));
    EXPECT_EQ(menu->usernameText->text(), "Local Tester");
    EXPECT_EQ(menu->trophiesText->text(), "1000");
    // The built-in profile is announced like a fetched one, and exactly once, so listeners
    // elsewhere need no special case for this mode.
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].username, "Local Tester");
    EXPECT_EQ(fetched[0].trophies, 1000);
    EXPECT_EQ(fetched[0].gems, 100);
    EXPECT_EQ(fetched[0].pfp, 0);
    EXPECT_EQ(fetched[0].tutorial_stage, "");
}

}  // namespace
}  // namespace zoo::frontend::testing
