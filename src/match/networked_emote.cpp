#include "match/networked_emote.h"

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/routine.h"
#include "match/match_hooks.h"
#include "net/network_server.h"

namespace zoo::match {

namespace {
/// Takes a server-placed object off the network after `seconds` of game time.
engine::Routine DestroyOnNetworkAfter(engine::Ref<engine::GameObject> object, float seconds) {
    co_await engine::WaitForSeconds(seconds);
    engine::GameObject* go = object.get();
    if (go == nullptr || go->IsDestroying()) co_return;
    if (net::NetworkServer* server = net::NetworkServer::active()) server->Destroy(*go);
}
}  // namespace

void NetworkedEmote::OnStartServer() {
    StartCoroutine(
        DestroyOnNetworkAfter(engine::Ref<engine::GameObject>(&gameObject()), kLifetime));
}

void NetworkedEmote::Update() {
    if (!emote.get().has_value()) return;
    // Only a client's copy shows it (a process that is both holds separate copies).
    if (!isClient()) return;
    MatchHooks::Presentation().ReceiveEmote(team.get(), *emote.get());
    engine::Destroy(&gameObject());
}

void NetworkedVFX::OnStartServer() {
    StartCoroutine(DestroyOnNetworkAfter(engine::Ref<engine::GameObject>(&gameObject()), duration));
}

void NetworkedVFX::DestroySelf() {
    if (!engine::ServerOnlyGuard::Check("void NetworkedVFX::DestroySelf()")) return;
    if (net::NetworkServer* server = net::NetworkServer::active()) server->Destroy(gameObject());
}

}  // namespace zoo::match
