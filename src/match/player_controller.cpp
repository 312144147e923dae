#include "match/player_controller.h"

#include <algorithm>

#include "engine/game_object.h"
#include "match/player_api.h"
#include "net/network_client.h"
#include "net/network_identity.h"

namespace zoo::match {

namespace {
constexpr const char* kMerge = "PlayerController.Merge";
constexpr const char* kDeploy = "PlayerController.DeployAnimal";
constexpr const char* kShovel = "PlayerController.UseShovel";
constexpr const char* kEmote = "PlayerController.Emote";
}  // namespace

SceneIndex<PlayerController, const engine::Scene*>& PlayerController::Registry() {
    static SceneIndex<PlayerController, const engine::Scene*> registry;
    return registry;
}

const std::vector<PlayerController*>& PlayerController::Instances() {
    return Registry().All();
}

const std::vector<PlayerController*>& PlayerController::InstancesInScene(
    const engine::Scene* scene) {
    return Registry().InScene(scene);
}
PlayerController* PlayerController::Instance() {
    return instance.get();
}

void PlayerController::RegisterNetworkCalls() {
    RegisterCommand<&PlayerController::CmdMerge>(kMerge);
    RegisterCommand<&PlayerController::CmdDeployAnimal>(kDeploy);
    RegisterCommand<&PlayerController::CmdUseShovel>(kShovel);
    RegisterCommand<&PlayerController::CmdEmote>(kEmote);
}

void PlayerController::OnEnable() {
    Registry().Add(this, gameObject().scene());
}

void PlayerController::OnDisable() {
    Registry().Remove(this);
    if (instance.SameTarget(this)) instance.Reset();
}

// A player object is made, then moved into its room.
void PlayerController::OnSceneChanged() {
    Registry().Move(this, gameObject().scene());
}

void PlayerController::OnStartLocalPlayer() {
    instance = this;
}

void PlayerController::Update() {
    // Only a client binds its state; the server's copies leave their identity unread.
    if (isServer() || !isLocalPlayer() || clientAPI || playerUuid.get().empty()) return;
    // The state object reaches the client only once both players have joined. Only copies held
    // by this controller's own client count: a process may also hold the server's objects (or,
    // in tests, a second client's copies).
    const net::NetworkIdentity* mine = netIdentity();
    for (PlayerAPI* api : PlayerAPI::Instances()) {
        if (api->playerUuid.get() != playerUuid.get()) continue;
        const net::NetworkIdentity* theirs = api->netIdentity();
        if (mine == nullptr || theirs == nullptr || theirs->client() != mine->client()) continue;
        clientAPI = api;
        return;
    }
}

PlayerController* PlayerController::LocalFor(const net::NetworkIdentity* identity) {
    net::NetworkClient* client = identity != nullptr ? identity->client() : nullptr;
    if (client != nullptr && client->localPlayer() != nullptr)
        if (auto* c = client->localPlayer()->gameObject().GetComponent<PlayerController>())
            return c;
    return Instance();
}

void PlayerController::Merge(int32_t slot1, int32_t slot2) {
    SendCommand(kMerge, slot1, slot2);
}
void PlayerController::DeployAnimal(int32_t slotIndex, engine::Vec2Int gridPos) {
    SendCommand(kDeploy, slotIndex, gridPos);
}
void PlayerController::UseShovel(engine::Vec2Int gridPos) {
    SendCommand(kShovel, gridPos);
}
void PlayerController::Emote(const std::string& emote) {
    SendCommand(kEmote, emote);
}

PlayerAPI* PlayerController::ServerTarget() const {
    // Only the sender's own room: a player seated in a new room on this server must not reach
    // the state it left in an older one.
    for (PlayerAPI* api : PlayerAPI::InstancesInScene(gameObject().scene()))
        if (api->isServer() && api->playerUuid.get() == playerUuid.get()) return api;
    return nullptr;
}

void PlayerController::CmdMerge(int32_t slot1, int32_t slot2) {
    if (PlayerAPI* api = ServerTarget()) api->Merge(slot1, slot2);
}
void PlayerController::CmdDeployAnimal(int32_t slotIndex, engine::Vec2Int gridPos) {
    if (PlayerAPI* api = ServerTarget()) api->DeployAnimal(slotIndex, gridPos);
}
void PlayerController::CmdUseShovel(engine::Vec2Int gridPos) {
    if (PlayerAPI* api = ServerTarget()) api->UseShovel(gridPos);
}
void PlayerController::CmdEmote(std::optional<std::string> emote) {
    // An absent text carries no emote to show.
    if (!emote) return;
    if (PlayerAPI* api = ServerTarget()) api->Emote(*emote);
}

}  // namespace zoo::match
