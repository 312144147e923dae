#pragma once

#include "engine/component.h"

namespace zoo::net {

/// Marks a place where player objects appear; registers itself with the manager while it
/// exists.
class NetworkStartPosition : public engine::Component {
  public:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace zoo::net
