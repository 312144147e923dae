#include "match/hatched_entity.h"

#include "engine/net_roles.h"
#include "engine/time.h"
#include "net/network_connection.h"

namespace zoo::match {

namespace {
constexpr const char* kAnimEndRpc = "HatchedEntity.OnHatchAnimEnd";
}  // namespace

void HatchedEntity::RegisterNetworkCalls() {
    RegisterClientRpc<&HatchedEntity::ClientHatchAnimEnd>(kAnimEndRpc, kNewestOnly);
}

void HatchedEntity::Setup(int32_t id, int32_t newPower, float newSpeed, int32_t newTeam) {
    if (!engine::ServerOnlyGuard::Check("void HatchedEntity::Setup(int, int, float, int)")) return;
    AssignStats(id, newPower, newSpeed, newTeam);
    originalSpeed = newSpeed;
    speed = 0.0f;
}

void HatchedEntity::Update() {
    AnimalEntity::Update();
    if (!ServerStepActive()) return;
    animationTimer -= engine::Time::deltaTime();
    // Walks for the last 0.1 s of the hatching animation.
    if (animationTimer <= kWalkBeforeAnimationEnd + kTimerTolerance) {
        speed = originalSpeed;
        // Once: clients ignore repeats, and one that starts to see the unit later is told then.
        if (!animationEnded_) OnHatchAnimEnd();
        animationEnded_ = true;
    }
}

void HatchedEntity::PlaySpawnAnimation() {
    // Told of the end before its pictures were set up (it came into view late): it walks.
    if (animationEnded_) return ClientHatchAnimEnd();
    if (skeletonAnimation) skeletonAnimation->SetAnimation(0, SpawnAnimation, false);
}

void HatchedEntity::OnHatchAnimEnd() {
    if (IsSpawnedOnServer()) SendRpc(kAnimEndRpc);
}

void HatchedEntity::OnObserverAdded(net::NetworkConnectionToClient& conn) {
    if (animationEnded_) SendTargetRpc(&conn, kAnimEndRpc);
}

void HatchedEntity::ClientHatchAnimEnd() {
    animationEnded_ = true;
    UnitAnimation* player = skeletonAnimation.get();
    if (player == nullptr || player->CurrentAnimation(0) == postHatchAnimationName) return;
    player->SetAnimation(0, postHatchAnimationName, true);
}

}  // namespace zoo::match
