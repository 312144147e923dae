#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/vec.h"
#include "match/scene_index.h"
#include "net/network_behaviour.h"

namespace zoo::net {
class NetworkIdentity;
}

namespace zoo::match {

class PlayerAPI;

/// The networked object of one client connection in a match room; the only object a client
/// sends commands through. The server hands each command to the `PlayerAPI` with the same
/// user id.
class PlayerController : public net::NetworkBehaviour {
  public:
    SyncVar<std::string> playerUuid{this, "playerUuid", std::string()};
    /// Client only: the local player's state object.
    engine::Ref<PlayerAPI> clientAPI;

    static PlayerController* Instance();
    /// The local player's controller of the client that holds `identity`; `Instance()` when
    /// that client has none. One client per process makes both the same.
    static PlayerController* LocalFor(const net::NetworkIdentity* identity);
    static const std::vector<PlayerController*>& Instances();
    /// The enabled controllers of one scene, in the same relative order as `Instances`.
    static const std::vector<PlayerController*>& InstancesInScene(const engine::Scene* scene);

    // Client side: sends the command to the server.
    void Merge(int32_t slot1, int32_t slot2);
    void DeployAnimal(int32_t slotIndex, engine::Vec2Int gridPos);
    void UseShovel(engine::Vec2Int gridPos);
    void Emote(const std::string& emote);

    void OnEnable() override;
    void OnDisable() override;
    void OnStartLocalPlayer() override;
    void Update() override;

    static void RegisterNetworkCalls();

  protected:
    void OnSceneChanged() override;

  private:
    // Server side of the commands.
    void CmdMerge(int32_t slot1, int32_t slot2);
    void CmdDeployAnimal(int32_t slotIndex, engine::Vec2Int gridPos);
    void CmdUseShovel(engine::Vec2Int gridPos);
    void CmdEmote(std::optional<std::string> emote);
    PlayerAPI* ServerTarget() const;
    static SceneIndex<PlayerController, const engine::Scene*>& Registry();
    static inline engine::Ref<PlayerController> instance;
};

}  // namespace zoo::match
