// The whole system on this machine, each part in its own process: the backend stand-in, a
// dedicated server registered with it, and the client in a real window under Xvfb, played
// through one match by its scripted player. The pictures it takes are compared with committed
// references (tests/e2e/reference, rewritten with ZOOVANTA_UPDATE_SCREENSHOTS=1).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx/image.h"
#include "real_wait.h"
#include "screenshot_compare.h"
#include "xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kAnonKey = "sb_publishable_standin_anon";
const char* const kServiceKey = "sb_secret_standin_service";

/// A program of the build run with its own environment, its output in a file; stopped (by its
/// id) when the object goes.
class Process {
  public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            fs::path log)
        : log_(std::move(log)) {
        std::vector<std::string> env;
        // The X libraries a window loads keep allocations for the life of the process, which a
        // sanitizer build would report as leaks at exit.
        std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "ASAN_OPTIONS") {
                sanitizer = entry + ":detect_leaks=0";
                continue;
            }
            // The role and backend come only from what the test gives.
            if (name == "key" || name == "SUPABASE_SERVICE_ROLE_KEY" || name == "SUPABASE_KEY" ||
                name == "SUPABASE_URL" || name == "SUPABASE_ANON_KEY" || name == "DISPLAY" ||
                name == "LOCAL_TEST")
                continue;
            env.push_back(entry);
        }
        env.push_back(sanitizer);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ <= 0 || exited_) return;
        zoo::StopChild(pid_);
    }

    std::string Output() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    /// The first match of `pattern` in the output, waiting up to `limit` for it.
    std::optional<std::smatch> WaitFor(const std::string& pattern, std::chrono::seconds limit) {
        const std::regex expression(pattern);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            text_ = Output();
            std::smatch found;
            if (std::regex_search(text_, found, expression)) return found;
            if (!Running()) return std::nullopt;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    /// The exit code, once it has ended within `limit`.
    std::optional<int> Wait(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (!Running()) return code_;
            std::this_thread::sleep_for(200ms);
        }
        return std::nullopt;
    }
    bool Running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
    fs::path log_;
    std::string text_;
};

/// Paints a region given in fractions of the picture (from the top-left) black, so text that
/// differs from run to run does not count.
void Mask(zoo::gfx::Image& image, float left, float top, float right, float bottom) {
    for (int y = static_cast<int>(top * image.height()); y < bottom * image.height(); ++y)
        for (int x = static_cast<int>(left * image.width()); x < right * image.width(); ++x)
            image.Set(x, y, {0, 0, 0, 255});
}

/// The share of a region's pixels (fractions of the picture from the top-left) that `pick`
/// takes.
double Share(const zoo::gfx::Image& image, float left, float top, float right, float bottom,
             const std::function<bool(zoo::gfx::Rgba8)>& pick) {
    int taken = 0, all = 0;
    for (int y = static_cast<int>(top * image.height()); y < bottom * image.height(); ++y)
        for (int x = static_cast<int>(left * image.width()); x < right * image.width(); ++x) {
            ++all;
            if (pick(image.At(x, y))) ++taken;
        }
    return all > 0 ? static_cast<double>(taken) / all : 0.0;
}

std::function<bool(zoo::gfx::Rgba8)> Near(int r, int g, int b, int tolerance) {
    return [=](zoo::gfx::Rgba8 p) {
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
               std::abs(p.b - b) <= tolerance;
    };
}

bool Bright(zoo::gfx::Rgba8 p) {
    return 0.3 * p.r + 0.59 * p.g + 0.11 * p.b > 120;
}

/// The board in play: its cells lit, no overlay over them.
::testing::AssertionResult ShowsTheBoardInPlay(const zoo::gfx::Image& picture) {
    const double lit = Share(picture, 0.25f, 0.15f, 0.75f, 0.65f, Bright);
    if (lit > 0.5) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << lit * 100 << " % of the board is lit";
}

/// The rows of the picture that a colour fills across its middle.
std::vector<int> BandRows(const zoo::gfx::Image& picture,
                          const std::function<bool(zoo::gfx::Rgba8)>& colour) {
    std::vector<int> rows;
    for (int y = 0; y < picture.height(); ++y) {
        int filled = 0;
        for (int x = picture.width() / 10; x < picture.width() * 9 / 10; ++x)
            filled += colour(picture.At(x, y)) ? 1 : 0;
        if (filled > picture.width() * 4 / 10) rows.push_back(y);
    }
    return rows;
}

/// The result: both banners across the screen, grown to twice their height at the start, with
/// the outcomes and trophy changes written on them.
::testing::AssertionResult ShowsTheResultBanners(const zoo::gfx::Image& picture) {
    const auto outcome = [](zoo::gfx::Rgba8 p) {
        // VICTORY, DEFEAT, a gain and a loss of trophies, a draw's change.
        return Near(255, 217, 0, 30)(p) || Near(255, 51, 51, 30)(p) || Near(51, 217, 77, 30)(p) ||
               Near(255, 77, 77, 30)(p) || Near(128, 128, 128, 12)(p);
    };
    std::string found;
    int banners = 0, written = 0;
    for (const auto& [name, colour] :
         {std::pair{"local", Near(26, 51, 106, 10)}, {"opponent", Near(90, 27, 34, 10)}}) {
        const std::vector<int> rows = BandRows(picture, colour);
        int inked = 0;
        for (int y : rows)
            for (int x = 0; x < picture.width(); ++x) inked += outcome(picture.At(x, y)) ? 1 : 0;
        found += std::string(name) + ": " + std::to_string(rows.size()) + " rows, " +
                 std::to_string(inked) + " outcome pixels; ";
        // At the start a banner is about 40 rows high in this window.
        banners += rows.size() >= 60 ? 1 : 0;
        written += inked;
    }
    if (banners == 2 && written >= 200) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << found;
}

/// What of the home screen's top bar differs from run to run.
struct TopBarMask {
    /// The four digits the backend drew for the guest's name ("Guest1234"); the word stays.
    bool nameDigits = false;
    /// The trophy count, which a match changes.
    bool trophies = false;
};

::testing::AssertionResult MatchesClientReference(zoo::gfx::Image actual, const std::string& name,
                                                  TopBarMask mask) {
    if (mask.nameDigits) Mask(actual, 0.25f, 0.03f, 0.42f, 0.11f);
    if (mask.trophies) Mask(actual, 0.70f, 0.02f, 0.96f, 0.12f);
    return zoo::gfx::testing::MatchesReferenceIn(actual, ZOO_E2E_REFERENCES, name, "e2e_" + name);
}

class ClientEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zoo-client-e2e-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "shots");
    }
    void TearDown() override {
        server.reset();
        standIn.reset();
        fs::remove_all(folder);
    }

    /// The stand-in (new players start with 100 trophies, so a lost match shows a change too)
    /// and a dedicated server registered with it, each in its own process; the server's game
    /// runs `timeScale` times as fast as the clock.
    void StartBackend(std::vector<std::string> standInArgs, int timeScale = 6) {
        standInArgs.insert(standInArgs.begin(), {ZOO_STANDIN, "--profile-trophies", "100"});
        standIn = std::make_unique<Process>(standInArgs, std::vector<std::string>{},
                                            folder / "standin.log");
        auto url = standIn->WaitFor(R"((http://127\.0\.0\.1:\d+))", 20s);
        ASSERT_TRUE(url) << standIn->Output();
        base = (*url)[1];
        // The client sends a local test token to 127.0.0.1, so the server is reached by another
        // loopback address.
        server = std::make_unique<Process>(
            std::vector<std::string>{ZOO_PROGRAM},
            std::vector<std::string>{"key=" + std::string(kServiceKey), "SUPABASE_URL=" + base,
                                     "SUPABASE_ANON_KEY=" + std::string(kAnonKey),
                                     "IP_ADDRESS=127.0.0.2", "INTERNAL_PORT=0",
                                     "BIND_ADDRESS=127.0.0.2",
                                     "ZOOVANTA_TIME_SCALE=" + std::to_string(timeScale)},
            folder / "server.log");
        ASSERT_TRUE(server->WaitFor(R"(\[Server\] Listening on port)", 30s)) << server->Output();
    }

    /// A player's client on that backend, with its own stored preferences.
    std::unique_ptr<Process> StartClient(const std::string& name,
                                         std::vector<std::string> extraEnv) {
        extraEnv.insert(extraEnv.end(),
                        {"SDL_AUDIODRIVER=dummy", "SUPABASE_URL=" + base,
                         "SUPABASE_ANON_KEY=" + std::string(kAnonKey),
                         "ZOOVANTA_PREFERENCES=" + (folder / (name + ".json")).string(),
                         "ZOOVANTA_CLIENT_SETTINGS=" + (folder / "no-settings.json").string()});
        return std::make_unique<Process>(std::vector<std::string>{ZOO_PROGRAM}, extraEnv,
                                         folder / (name + ".log"));
    }

    /// The trophy counts the client's scripted player saw before and after its match.
    static std::optional<std::pair<int, int>> TrophyChange(const std::string& output) {
        std::smatch found;
        if (!std::regex_search(output, found,
                               std::regex(R"(\[ScriptedPlayer\] Trophies: (\d+) -> (\d+))")))
            return std::nullopt;
        return std::pair{std::stoi(found[1]), std::stoi(found[2])};
    }

    fs::path folder;
    std::unique_ptr<Process> standIn;
    std::unique_ptr<Process> server;
    std::string base;
};

TEST_F(ClientEndToEnd, AGuestPlaysAMatchAgainstABotAndComesHomeWithTheTrophyChange) {
    zoo::gfx::testing::Xvfb xvfb;
    ASSERT_TRUE(xvfb.Start("600x1000x24")) << "Xvfb did not start (scripts/setup.sh installs it)";
    // A lone player gets a bot after two seconds. The room closes 9.5 s of the server's time
    // after the result; at twice the speed the client's end sequence still gets to the banners
    // with the outcome (3 s in) before that.
    ASSERT_NO_FATAL_FAILURE(StartBackend({"--bot-after", "2"}, 2));

    auto client = StartClient(
        "player", {"DISPLAY=" + xvfb.display(), "SDL_RENDER_DRIVER=software", "ZOOVANTA_AUTOPLAY=1",
                   "ZOOVANTA_SCREENSHOTS=" + (folder / "shots").string()});
    const std::optional<int> code = client->Wait(240s);
    ASSERT_TRUE(code) << "the client did not finish:\n" << client->Output();
    ASSERT_EQ(*code, 0) << client->Output();

    const std::string output = client->Output();
    auto trophies = TrophyChange(output);
    ASSERT_TRUE(trophies) << output;
    EXPECT_EQ(trophies->first, 100);
    EXPECT_NE(trophies->second, 100) << "the match left the trophies as they were";
    EXPECT_NE(output.find("[MainMenuManager] Start() - canBypass: True"), std::string::npos)
        << "the client did not come back to the menu from the match";
    EXPECT_NE(server->Output().find("trophies: 100 -> " + std::to_string(trophies->second)),
              std::string::npos)
        << server->Output();
    // The backend named the guest; the match named both sides for their banners.
    EXPECT_TRUE(
        std::regex_search(output, std::regex(R"(\[MainMenu\] Profile loaded: Guest\d{4} )")))
        << output;
    EXPECT_TRUE(std::regex_search(
        server->Output(),
        std::regex(R"(\[PlayerAPI\] Fetched profile for \S+: username=Guest\d{4},)")))
        << server->Output();
    EXPECT_TRUE(std::regex_search(
        server->Output(),
        std::regex(R"(\[PlayerAPI\] Bot detected: Assigned generic profile: username=\S+,)")))
        << server->Output();

    for (const auto& [name, mask] : {std::pair{"title", TopBarMask{}},
                                     {"home", TopBarMask{true, false}},
                                     {"finding_a_match", TopBarMask{}},
                                     {"result", TopBarMask{true, true}}}) {
        auto picture = zoo::gfx::Image::Load(folder / "shots" / (std::string(name) + ".png"));
        ASSERT_TRUE(picture) << name;
        EXPECT_TRUE(MatchesClientReference(*picture, std::string("client_") + name, mask)) << name;
    }
    // The match itself differs from run to run: what these two show is checked instead.
    auto inPlay = zoo::gfx::Image::Load(folder / "shots" / "match.png");
    ASSERT_TRUE(inPlay) << "no picture of the match in play";
    EXPECT_TRUE(ShowsTheBoardInPlay(*inPlay));
    auto end = zoo::gfx::Image::Load(folder / "shots" / "match_end.png");
    ASSERT_TRUE(end) << "no picture of the result";
    EXPECT_TRUE(ShowsTheResultBanners(*end));
}

TEST_F(ClientEndToEnd, TwoPlayersStartedByHandPlayEachOther) {
    // No bot ever takes a seat: each player's only opponent is the other.
    ASSERT_NO_FATAL_FAILURE(StartBackend({}));
    auto first = StartClient("first", {"ZOOVANTA_HEADLESS=1"});
    auto second = StartClient("second", {"ZOOVANTA_HEADLESS=1"});
    for (Process* client : {first.get(), second.get()}) {
        const std::optional<int> code = client->Wait(240s);
        ASSERT_TRUE(code) << "a client did not finish:\n" << client->Output();
        ASSERT_EQ(*code, 0) << client->Output();
    }
    auto one = TrophyChange(first->Output());
    auto other = TrophyChange(second->Output());
    ASSERT_TRUE(one && other) << first->Output() << second->Output();
    EXPECT_EQ(one->first, 100);
    EXPECT_EQ(other->first, 100);
    // One won what the other lost.
    EXPECT_EQ(one->second > 100, other->second < 100) << one->second << " and " << other->second;
    EXPECT_NE(one->second, 100);
    EXPECT_NE(other->second, 100);
}

}  // namespace
