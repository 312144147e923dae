#pragma once

#include <string>

#include "match/animal_entity.h"

namespace zoo::match {

/// A unit released by an egg: it stands still while its hatching animation plays, then walks.
/// It skips the base set-up, so it is in no team list and receives no team buffs.
class HatchedEntity : public AnimalEntity {
  public:
    /// The unit starts walking this long before its hatching animation would end.
    static constexpr double kWalkBeforeAnimationEnd = 0.1;

    std::string postHatchAnimationName;
    float originalSpeed = 0.0f;
    double animationTimer = 999.0;

    void Setup(int32_t id, int32_t power, float speed, int32_t team) override;
    void Update() override;
    void PlaySpawnAnimation() override;

    /// Server-to-all-clients call: the hatching animation is over.
    void OnHatchAnimEnd();
    void OnObserverAdded(net::NetworkConnectionToClient& conn) override;

    static void RegisterNetworkCalls();

  private:
    void ClientHatchAnimEnd();

    /// Server: the end was sent; client: it was received.
    bool animationEnded_ = false;
};

}  // namespace zoo::match
