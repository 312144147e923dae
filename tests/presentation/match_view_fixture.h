#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "join_game_scene.h"
#include "match/battle_field.h"
#include "match/game_scene.h"
#include "match/match_fixture.h"
#include "match/match_hooks.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "net/memory_transport.h"
#include "net/network_client.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "presentation/animal_item.h"
#include "presentation/animal_slot.h"
#include "presentation/client_presentation.h"
#include "presentation/game_view.h"
#include "presentation/merge_ui_manager.h"
#include "ui/canvas.h"
#include "ui/rect_transform.h"
#include "ui/ui_renderer.h"

namespace zoo::presentation::testing {

using engine::Vec2;
using engine::Vec2Int;
using engine::Vec3;

/// The in-memory client transport with what the server sends held back `lagSeconds` of game
/// time, as a real network holds it: a command's answer is then in flight for some frames.
class LaggingClientTransport : public net::ClientTransport {
  public:
    explicit LaggingClientTransport(double lagSeconds) : lag_(lagSeconds) {
        inner_.onConnected = [this] {
            if (onConnected) onConnected();
        };
        inner_.onData = [this](std::span<const uint8_t> frame) {
            held_.push_back({engine::Time::time() + lag_, {frame.begin(), frame.end()}});
        };
        inner_.onDisconnected = [this](const net::CloseStatus& peer) {
            if (onDisconnected) onDisconnected(peer);
        };
    }
    void Connect(const std::string& host, uint16_t port, bool secure) override {
        inner_.Connect(host, port, secure);
    }
    using net::ClientTransport::Disconnect;
    void Disconnect(const net::CloseStatus& status) override { inner_.Disconnect(status); }
    bool connected() const override { return inner_.connected(); }
    void Send(std::span<const uint8_t> frame) override { inner_.Send(frame); }
    void Poll() override {
        inner_.Poll();
        while (!held_.empty() && held_.front().due <= engine::Time::time()) {
            const std::vector<uint8_t> frame = std::move(held_.front().bytes);
            held_.pop_front();
            if (onData) onData(frame);
        }
    }

  private:
    struct Held {
        double due;
        std::vector<uint8_t> bytes;
    };
    net::MemoryClientTransport inner_;
    std::deque<Held> held_;
    double lag_;
};

/// A match room on a server and one client in the same process (in-memory transport). The
/// server's room is the match's plain scene; the client's copy of "Game" carries the client
/// view, as on a player's machine. The local player is "alice"; the opponent "bob" joins
/// without a connection (its state is driven on the server by the test). Frames are stepped
/// at a fixed 1/60 s with the pointer injected.
class MatchViewTest : public match::testing::MatchTest {
  public:
    static constexpr double kFrame = 1.0 / 60.0;

    void SetUp() override {
        hosting.localTestMode = true;
        gfx::Screen::SetSize(1080, 1920);
        gfx::Input::Reset();
        SetUpMatchPresentation();
        // The server's room is built without the view; the client's copy with it.
        engine::SceneManager::RegisterScene(match::kGameSceneName, &match::BuildGameScene);
        room = LoadRoom(false);
        RegisterClientGameScene();
        // As a client's single load does: the view's scene becomes the active one, so what the
        // server spawns lands there.
        sceneToken = engine::SceneManager::sceneLoaded().Subscribe(
            [](engine::Scene& scene, engine::LoadSceneMode) {
                if (scene.FindObjectOfType<MergeUIManager>(true) != nullptr)
                    engine::SceneManager::SetActiveScene(&scene);
            });
        server->onAddPlayer = [this](net::NetworkConnectionToClient& conn) {
            engine::GameObject* go = engine::Instantiate(match::kPlayerControllerTemplate, Vec3{},
                                                         0.0f, room->gameObject().scene());
            room->AssignNetworkMatch(*go);
            go->GetComponent<match::PlayerController>()->playerUuid = "alice";
            server->AddPlayerForConnection(conn, *go);
            room->AddPlayer("alice");
        };
    }

    void TearDown() override {
        engine::SceneManager::sceneLoaded().Unsubscribe(sceneToken);
        client.Disconnect();
        gfx::Input::Reset();
    }

    /// Connects the local client and waits until its game scene (with the view) is loaded. With
    /// `localTeam` 1 the opponent is already in (the first to join is team 0), so the match
    /// starts with the connection; otherwise it starts with `StartMatch`.
    void ConnectAlone(int localTeam = 0) {
        if (localTeam == 1) JoinOpponent();
        JoinGameSceneOnConnect(client);
        std::unique_ptr<net::ClientTransport> transport;
        if (serverToClientLag > 0)
            transport = std::make_unique<LaggingClientTransport>(serverToClientLag);
        else
            transport = std::make_unique<net::MemoryClientTransport>();
        client.Connect(std::move(transport), "127.0.0.1", server->port(), false);
        ASSERT_TRUE(Until([&] { return client.localPlayer() != nullptr; }));
        // Only the client's copy of the scene carries the view.
        auto* view = engine::FindObjectOfType<MergeUIManager>();
        ASSERT_NE(view, nullptr);
        clientScene = view->gameObject().scene();
    }

    /// Both players in and the local state bound.
    void StartMatch() {
        JoinOpponent();
        ASSERT_TRUE(Until([&] { return LocalState() != nullptr && grid() != nullptr; }));
        Frames(2);  // the grid binds and lays out
    }

    /// Connects and starts the match.
    void Connect(int localTeam = 0) {
        ConnectAlone(localTeam);
        StartMatch();
    }

    void JoinOpponent() {
        if (opponentJoined) return;
        opponentJoined = true;
        room->AddPlayer(opponentId);
    }

    match::GameManager* Rules() const { return RulesOf(room); }

    void Frame(double dt = kFrame) {
        // An attached display pumps its window's events into the input itself.
        if (!windowInput) gfx::Input::NewFrame();
        engine->Step(dt);
    }
    void Frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    void Seconds(double s) { Frames(static_cast<int>(s / kFrame + 0.5)); }
    bool Until(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frame();
        return done();
    }

    match::PlayerAPI* LocalState() const {
        match::PlayerController* local = match::PlayerController::Instance();
        return local != nullptr ? local->clientAPI.get() : nullptr;
    }
    match::PlayerAPI* ServerState(const std::string& uuid) const { return Player(room, uuid); }
    match::BattleField* ServerField() const { return FieldOf(room); }
    MergeUIManager* grid() const {
        return clientScene != nullptr ? clientScene->FindObjectOfType<MergeUIManager>() : nullptr;
    }

    /// Gives the local player an inventory on the server and waits for the client's copy.
    void GiveInventory(const std::vector<std::optional<match::Animal>>& slots) {
        match::PlayerAPI* api = ServerState("alice");
        for (int32_t i = 0; i < match::PlayerAPI::kSlotCount; ++i)
            api->GiveAnimal(i, i < static_cast<int32_t>(slots.size()) ? slots[i] : std::nullopt);
        ASSERT_TRUE(Until([&] { return LocalState()->animals() == api->animals(); }));
        Frames(2);
    }

    /// Screen centre (pixels, y up) of a slot and of a server cell as the local player sees it.
    Vec2 SlotCentre(int index) const {
        const gfx::Rect r = grid()->slots.at(index)->GetComponent<ui::RectTransform>()->WorldRect();
        return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    }
    Vec2 CellCentre(Vec2Int cell) const {
        const Vec3 server = ServerField()->GetWorldPosition(cell);
        const int team = LocalState()->team.get();
        const Vec3 seen = team == 1 ? Vec3{-server.x, -server.y, server.z} : server;
        const Vec3 p = gfx::Camera::main()->WorldToScreenPoint(seen);
        return {p.x, p.y};
    }

    /// Press, move past the drag threshold, then to `to` in a few steps, and release there.
    void Drag(Vec2 from, Vec2 to) {
        gfx::Input::QueuePointerDown(from);
        Frame();
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            gfx::Input::QueuePointerMove(from + (to - from) * (static_cast<float>(i) / steps));
            Frame();
        }
        gfx::Input::QueuePointerUp(to);
        Frame();
    }
    /// Up to a held pointer over `to`, without releasing.
    void Hold(Vec2 from, Vec2 to) {
        gfx::Input::QueuePointerDown(from);
        Frame();
        for (int i = 1; i <= 4; ++i) {
            gfx::Input::QueuePointerMove(from + (to - from) * (static_cast<float>(i) / 4));
            Frame();
        }
    }
    void Release(Vec2 at) {
        gfx::Input::QueuePointerUp(at);
        Frame();
    }

    /// A unit placed by the server on a cell centre, as a deploy does.
    match::AnimalEntity* PlaceUnit(const std::string& prefab, Vec2Int cell, int32_t id,
                                   int32_t power, int32_t team, float speed) {
        engine::GameObject* go = engine::Instantiate(prefab, ServerField()->GetWorldPosition(cell),
                                                     0.0f, room->gameObject().scene());
        room->AssignNetworkMatch(*go);
        server->Spawn(*go);
        auto* unit = go->GetComponent<match::AnimalEntity>();
        if (unit != nullptr) unit->Setup(id, power, speed, team);
        return unit;
    }
    template <class T>
    T* CopyOf(const engine::Component& serverSide) const {
        const uint32_t id = serverSide.gameObject().GetComponent<net::NetworkIdentity>()->netId();
        net::NetworkIdentity* copy = client.FindSpawned(id);
        return copy != nullptr ? copy->gameObject().GetComponent<T>() : nullptr;
    }

    match::MatchManager* room = nullptr;
    engine::Scene* clientScene = nullptr;
    net::NetworkClient client;
    engine::EventToken sceneToken = 0;
    bool opponentJoined = false;
    /// The opponent's user id ("bot_" ids get a bot, when the test's hosting seats bots).
    std::string opponentId = "bob";
    bool windowInput = false;
    /// Seconds of game time that what the server sends takes to reach the client.
    double serverToClientLag = 0.0;
};

}  // namespace zoo::presentation::testing
