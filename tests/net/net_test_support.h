#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/templates.h"
#include "engine/vec.h"
#include "net/network_behaviour.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"
#include "net/websocket_transport.h"
#include "real_wait.h"

namespace zoo::net::testing {

/// A networked unit with three synchronised fields of different forms.
class TestUnit : public NetworkBehaviour {
  public:
    SyncVar<int> health{this, 100, &TestUnit::OnHealthChanged};
    SyncVar<std::string> label{this, std::string()};
    SyncVar<engine::Vec3> position{this, engine::Vec3{}};

    std::vector<std::pair<int, int>> healthChanges;
    void OnHealthChanged(int oldValue, int newValue) {
        healthChanges.emplace_back(oldValue, newValue);
    }
};

/// A player-like object: one field set by a command, one targeted call.
class TestPlayer : public NetworkBehaviour {
  public:
    TestPlayer() {
        RegisterCommand<&TestPlayer::CmdSetScore>("TestPlayer.SetScore");
        RegisterTargetRpc<&TestPlayer::TargetNotice>("TestPlayer.Notice");
    }
    SyncVar<int> score{this, 0};
    std::vector<std::pair<std::string, engine::Vec2Int>> notices;

    void SetScore(int value) { SendCommand("TestPlayer.SetScore", value); }
    void Notice(NetworkConnection* target, const std::string& text, engine::Vec2Int cell) {
        SendTargetRpc(target, "TestPlayer.Notice", text, cell);
    }

  private:
    void CmdSetScore(int value) { score = value; }
    void TargetNotice(std::string text, engine::Vec2Int cell) { notices.emplace_back(text, cell); }
};

/// A progress bar whose fill call carries only the newest fill.
class TestBar : public NetworkBehaviour {
  public:
    TestBar() { RegisterClientRpc<&TestBar::OnFill>("TestBar.Fill", kNewestOnly); }
    void Fill(float amount) { SendRpc("TestBar.Fill", amount); }
    float fill = 0;

  private:
    void OnFill(float amount) { fill = amount; }
};

inline void RegisterTestTemplates() {
    engine::Templates::Register("TestBarUnit", [](engine::GameObject& root) {
        root.AddComponent<NetworkIdentity>();
        root.AddComponent<NetworkMatch>();
        root.AddComponent<TestUnit>();
        root.AddComponent<TestBar>();
    });
    engine::Templates::Register("TestUnit", [](engine::GameObject& root) {
        root.AddComponent<NetworkIdentity>();
        root.AddComponent<NetworkMatch>();
        root.AddComponent<TestUnit>();
    });
    engine::Templates::Register("TestPlayer", [](engine::GameObject& root) {
        root.AddComponent<NetworkIdentity>();
        root.AddComponent<NetworkMatch>();
        root.AddComponent<TestPlayer>();
    });
}

/// One engine on a stepped clock; the test owns servers and clients declared after it, so
/// they go away before the engine does.
class SteppedEngine {
  public:
    SteppedEngine()
        : clock(std::make_shared<engine::ManualClock>()),
          engine(std::make_unique<engine::Engine>(clock)) {
        RegisterTestTemplates();
    }

    void Step() { engine->Step(kFrame); }
    /// Steps until the condition holds, the clock at most `maxFrames` frames on; past them
    /// zero-length frames wait, by wall time, for what the sockets have not delivered yet.
    bool StepUntil(const std::function<bool()>& condition, int maxFrames = 5000) {
        return FramesThenPollUntil(
            condition, [this] { Step(); }, maxFrames, [this] { engine->Step(0.0); });
    }

    static constexpr double kFrame = 0.01;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::Engine> engine;
};

template <class T>
T* FindOnClient(NetworkClient& client) {
    for (auto& [netId, identity] : client.spawned()) {
        if (auto* t = identity->gameObject().template GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
int CountOnClient(NetworkClient& client) {
    int n = 0;
    for (auto& [netId, identity] : client.spawned()) {
        if (identity->gameObject().template GetComponent<T>() != nullptr) ++n;
    }
    return n;
}

}  // namespace zoo::net::testing
