#pragma once

#include "engine/component.h"
#include "engine/guid.h"

namespace zoo::net {

/// Puts an object into a room: only connections whose player object is in the same room see
/// it. An object without this component, or with the empty id, is seen by every connection.
class NetworkMatch : public engine::Component {
  public:
    engine::Guid matchId;
};

}  // namespace zoo::net
