#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/board_view.h"
#include "match/catalog_ids.h"
#include "match/game_manager.h"
#include "match/game_scene.h"
#include "match/match_hooks.h"
#include "match/match_manager.h"
#include "match/milk.h"
#include "match/player_api.h"
#include "net/memory_transport.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"
#include "net/websocket_transport.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "real_wait.h"
#include "standin/stand_in.h"

namespace zoo::match::testing {

/// What the rules handed to the results recording.
struct RecordedResult {
    std::string matchUuid;
    std::optional<std::string> winner;
    std::optional<std::string> loser;
    int32_t winnerLives = 0;
    int32_t winnerTrophyChange = 0;
    int32_t loserTrophyChange = 0;
};

/// The hosting layer as a test sets it: local test mode and bot seating on demand.
struct TestHosting : MatchHosting {
    bool localTestMode = false;
    std::function<void(PlayerAPI&, const std::string&)> seatBot;
    bool IsLocalTestMode() const override { return localTestMode; }
    void SeatBot(PlayerAPI& api, const std::string& uuid) override {
        if (seatBot) seatBot(api, uuid);
    }
};

/// A board text that only remembers what it shows.
struct RecordedText : BoardText {
    std::string shown;
    void SetText(const std::string& text) override { shown = text; }
    const std::string& text() const override { return shown; }
};

/// An animation player that only remembers the clip on each track.
struct RecordedAnimation : UnitAnimation {
    std::map<int, std::pair<std::string, bool>> tracks;
    bool HasState() const override { return true; }
    void SetAnimation(int track, const std::string& name, bool loop) override {
        tracks[track] = {name, loop};
    }
    std::string CurrentAnimation(int track) const override {
        auto it = tracks.find(track);
        return it == tracks.end() ? std::string() : it->second.first;
    }
    bool CurrentLoops(int track) const override {
        auto it = tracks.find(track);
        return it != tracks.end() && it->second.second;
    }
};

/// The presentation calls a test listens to; the others do nothing. Templates get recording
/// labels and animation players, so the client handlers' effects can be read back.
struct TestPresentation : MatchPresentation {
    std::function<void()> hideLoadingScreen;
    std::function<void(int32_t, int32_t, int32_t)> showEndGame;
    std::function<void(const std::string&)> playSfxKey;
    std::function<void(int32_t, const std::string&)> receiveEmote;
    void HideLoadingScreen() override {
        if (hideLoadingScreen) hideLoadingScreen();
    }
    void ShowEndGame(int32_t winner, int32_t gain, int32_t loss) override {
        if (showEndGame) showEndGame(winner, gain, loss);
    }
    void PlaySfxKey(const std::string& key) override {
        if (playSfxKey) playSfxKey(key);
    }
    void ReceiveEmote(int32_t team, const std::string& emote) override {
        if (receiveEmote) receiveEmote(team, emote);
    }
    void BuildUnitView(engine::GameObject& root, AnimalEntity& unit,
                       const UnitTemplateData&) override {
        unit.powerText =
            engine::GameObject::Create("Power", &root.transform())->AddComponent<RecordedText>();
        root.AddComponent<RecordedAnimation>();
    }
    void BuildPickupView(engine::GameObject& root, Milk& milk) override {
        milk.powerText =
            engine::GameObject::Create("Gain", &root.transform())->AddComponent<RecordedText>();
        milk.multiplierText = milk.multiplierParent->AddComponent<RecordedText>();
    }
};

/// One engine on a stepped clock, a server on the in-memory transport, and the backend root
/// pointed at a fresh stand-in with the server key, as on a dedicated server.
class MatchTest : public ::testing::Test {
  protected:
    /// `overWebSocket`: the server listens on 127.0.0.1 with a port the OS picks, for real
    /// client connections; otherwise it runs on the in-memory transport.
    explicit MatchTest(bool overWebSocket = false)
        : clock(std::make_shared<engine::ManualClock>()),
          engine(std::make_unique<engine::Engine>(clock)),
          prefsFile(std::filesystem::temp_directory_path() /
                    ("zoo-match-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json")) {
        engine::Random::Seed(20261227);
        MatchHooks::Register(hosting);
        MatchHooks::Register(presentation);
        RegisterGameScene();
        server = std::make_unique<net::NetworkServer>();
        if (overWebSocket) {
            EXPECT_TRUE(
                server->Listen(std::make_unique<net::WebSocketServerTransport>("127.0.0.1"), 0));
        } else {
            server->Listen(std::make_unique<net::MemoryServerTransport>(), 0);
        }
        std::filesystem::remove(prefsFile);
        preferences = std::make_unique<platform::Preferences>(prefsFile);
        auto* root = engine::GameObject::Create("SupabaseRoot");
        supabase = root->AddComponent<backend::Supabase>();
        supabase->supabaseUrl = standIn.BaseUrl();
        supabase->supabaseAnonKey = standIn.Options().anonKey;
        supabase->UseStorage(*preferences, nullptr);
        supabase->Auth().SetAccessToken(standIn.Options().serviceKey);
        resultToken = GameManager::OnMatchResult().Subscribe([this](const auto& r) {
            results.push_back({r.matchUuid, r.winnerUuid, r.loserUuid, r.winnerLives,
                               r.winnerTrophyChange, r.loserTrophyChange});
        });
        // Bot names come from the stand-in; the cache is per process, so each test starts cold.
        PlayerAPI::randomUserServiceUrl = standIn.BaseUrl();
        PlayerAPI::ResetNameCache();
    }

    ~MatchTest() override {
        GameManager::OnMatchResult().Unsubscribe(resultToken);
        PlayerAPI::randomUserServiceUrl.clear();
        MatchHooks::Reset();
        server->Shutdown();
        server.reset();
        engine.reset();
        std::filesystem::remove(prefsFile);
    }

    /// Loads one room as the room pool does: the scene with its own physics, bound to a new id,
    /// its networked objects spawned; the store row is registered unless told otherwise.
    MatchManager* LoadRoom(bool registerRow = true) {
        engine::Scene* scene = engine::SceneManager::LoadScene(
            kGameSceneName, engine::LoadSceneMode::Additive, engine::LocalPhysicsMode::Physics2D);
        EXPECT_NE(scene, nullptr);
        MatchManager* room = scene->FindObjectOfType<MatchManager>();
        const engine::Guid id = engine::Guid::NewGuid();
        room->SetMatchGUID(id);
        for (auto* identity : scene->FindObjectsOfType<net::NetworkIdentity>(true)) {
            if (auto* match = identity->gameObject().GetComponent<net::NetworkMatch>())
                match->matchId = id;
            server->Spawn(identity->gameObject());
        }
        if (registerRow) {
            standIn.SetRoom(id.ToString(), {{"IP_ADDRESS", "127.0.0.1:7777"},
                                            {"STATE", "0"},
                                            {"PLAYER1", nullptr},
                                            {"PLAYER2", nullptr}});
        }
        Frame();  // the room and its rules start
        return room;
    }

    static GameManager* RulesOf(MatchManager* room) {
        return room->gameObject().scene()->FindObjectOfType<GameManager>();
    }
    static BattleField* FieldOf(MatchManager* room) {
        return BattleField::GetForScene(room->gameObject().scene());
    }
    static PlayerAPI* Player(MatchManager* room, const std::string& uuid) {
        return PlayerAPI::FindInScene(room->gameObject().scene(), uuid);
    }

    /// One 20 Hz server frame.
    void Frame(double seconds = 0.05) {
        engine->Step(seconds);
        platform::HttpClient::Shared().WaitForActivity(0);
    }
    void Seconds(double seconds) {
        const int frames = static_cast<int>(seconds / 0.05 + 0.5);
        for (int i = 0; i < frames; ++i) Frame();
    }
    /// Zero-length frames until the condition holds, waiting on socket activity between them:
    /// for what waits on the network, never on the engine clock. The bound is wall time, as a
    /// frame count says nothing of how long the stand-in's thread had on a busy machine; it only
    /// keeps a broken test short.
    bool FramesUntil(const std::function<bool()>& done) {
        return PollUntil(done, [this] {
            engine->Step(0.0);
            platform::HttpClient::Shared().WaitForActivity(5);
        });
    }
    /// One frame, then zero-length ones until no request is in flight: the clock moves on only
    /// once the network has answered, however slowly.
    void SettledFrame(double seconds = 0.05) {
        Frame(seconds);
        FramesUntil([] { return platform::HttpClient::Shared().InFlight() == 0; });
    }
    /// Quarter-second settled frames until the condition holds: for what waits on the engine
    /// clock, such as the backoff of retried writes (about 2 minutes).
    bool TimeUntil(const std::function<bool()>& done, double maxSeconds = 300) {
        for (int i = 0; i < maxSeconds * 4 && !done(); ++i) SettledFrame(0.25);
        return done();
    }
    /// The room-store actions the stand-in received, in order.
    std::vector<nlohmann::ordered_json> RoomStoreBodies() const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& r : standIn.RequestsTo("/functions/v1/server-match"))
            out.push_back(r.Json());
        return out;
    }
    size_t CountAction(const std::string& action) const {
        size_t n = 0;
        for (const auto& b : RoomStoreBodies())
            if (b.value("action", "") == action) ++n;
        return n;
    }

    TestHosting hosting;
    TestPresentation presentation;
    standin::StandIn standIn;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::Engine> engine;
    std::filesystem::path prefsFile;
    std::unique_ptr<platform::Preferences> preferences;
    std::unique_ptr<net::NetworkServer> server;
    backend::Supabase* supabase = nullptr;
    std::vector<RecordedResult> results;
    engine::EventToken resultToken = 0;
};

}  // namespace zoo::match::testing
