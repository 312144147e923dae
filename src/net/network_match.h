#pragma once

#include "engine/component.h"
#include "engine/guid.h"

namespace zoo::net {

/// Puts an object into a room: only connections whose player object is in the same room see
/// it. An object without this component, or with the empty id, is seen by every connection.
class NetworkMatch : public engine::Component {
  public:
    /// The room id. Assigning a different one tells the server holding the object, which moves
    /// it between rooms in the same frame; nothing else watches it.
    class RoomId {
      public:
        explicit RoomId(NetworkMatch* owner) : owner_(owner) {}
        RoomId(const RoomId&) = delete;
        RoomId& operator=(const engine::Guid& id) {
            if (id != value_) {
                value_ = id;
                owner_->RoomChanged();
            }
            return *this;
        }
        RoomId& operator=(const RoomId& other) { return *this = other.value_; }
        operator const engine::Guid&() const { return value_; }
        const engine::Guid& get() const { return value_; }
        bool operator==(const engine::Guid& id) const { return value_ == id; }

      private:
        NetworkMatch* owner_;
        engine::Guid value_;
    };

    RoomId matchId{this};

  private:
    void RoomChanged();
};

}  // namespace zoo::net
