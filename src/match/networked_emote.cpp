#include "match/networked_emote.h"

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/routine.h"
#include "match/match_hooks.h"
#include "net/network_server.h"

namespace zoo::match {

void NetworkedEmote::Update() {
    if (!emote.get().has_value()) return;
    // Only a client's copy shows it; the server's carrier stays until the room unloads (a
    // process that is both holds separate copies).
    if (!isClient()) return;
    MatchHooks::Presentation().ReceiveEmote(team.get(), *emote.get());
    engine::Destroy(&gameObject());
}

namespace {
engine::Routine DestroyLater(engine::Ref<NetworkedVFX> vfx, float seconds) {
    co_await engine::WaitForSeconds(seconds);
    if (NetworkedVFX* v = vfx.get()) v->DestroySelf();
}
}  // namespace

void NetworkedVFX::OnStartServer() {
    StartCoroutine(DestroyLater(engine::Ref<NetworkedVFX>(this), duration));
}

void NetworkedVFX::DestroySelf() {
    if (!engine::ServerOnlyGuard::Check("void NetworkedVFX::DestroySelf()")) return;
    if (net::NetworkServer* server = net::NetworkServer::active()) server->Destroy(gameObject());
}

}  // namespace zoo::match
