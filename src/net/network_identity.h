#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/guid.h"

namespace zoo::engine {
class Scene;
}

namespace zoo::net {

class NetworkBehaviour;
class NetworkClient;
class NetworkConnectionToClient;
class NetworkMatch;
class NetworkServer;
struct ServerRoom;

/// Makes an object networked: the server spawns it by template name (or by its scene id for
/// objects authored in a scene) and every observer gets a copy with the same net id.
class NetworkIdentity : public engine::Component {
  public:
    uint32_t netId() const { return netId_; }
    /// Stable id of an object authored in a scene (0 for objects built from a template).
    uint64_t sceneId = 0;
    /// The template the client builds; defaults to the object's own template.
    std::string templateName() const;

    bool isServer() const { return server_ != nullptr; }
    bool isClient() const { return client_ != nullptr; }
    /// On a client: the server gave this client ownership of the object.
    bool isOwned() const { return isOwned_; }
    bool isLocalPlayer() const { return isLocalPlayer_; }
    /// On the server: the owning connection, or none.
    NetworkConnectionToClient* connectionToClient() const { return owner_; }
    NetworkServer* server() const { return server_; }
    NetworkClient* client() const { return client_; }

    /// Room of the object: the `NetworkMatch` room id, or none (seen by everyone).
    std::optional<engine::Guid> roomId() const;

    /// Networked behaviours on the object, in component order (fixed at spawn).
    const std::vector<NetworkBehaviour*>& behaviours() const { return behaviours_; }

    /// Gives the networked objects authored in `scene` their scene ids (once per scene). Runs
    /// by itself for scenes loaded while a server or client is active; call it for a scene
    /// loaded before either started.
    static void AssignSceneIds(engine::Scene& scene);

    void OnDestroy() override;

    /// Called by `NetworkMatch` when its room id changes, and by behaviours when a field does.
    void RoomChanged();
    void FieldsChanged();

  private:
    friend class NetworkServer;
    friend class NetworkClient;
    friend class NetworkConnectionToClient;

    void CollectBehaviours();
    void ResetNetworkState();

    uint32_t netId_ = 0;
    NetworkServer* server_ = nullptr;
    NetworkClient* client_ = nullptr;
    NetworkConnectionToClient* owner_ = nullptr;
    bool isOwned_ = false;
    bool isLocalPlayer_ = false;
    std::vector<NetworkBehaviour*> behaviours_;
    // Server bookkeeping.
    /// A connection that sees the object. Its changed fields wait in the connection's
    /// `pendingDeltas[pendingIndex]` while `pendingGeneration` equals the connection's
    /// `sendGeneration`: each send of the connection ends them all at once.
    struct Observer {
        NetworkConnectionToClient* connection;
        uint32_t pendingGeneration = 0;
        uint32_t pendingIndex = 0;
        /// The waiting calls it has had: those up to this place in the object's call order.
        uint64_t callsSeen = 0;
    };
    Observer* FindObserver(const NetworkConnectionToClient* connection);
    const Observer* FindObserver(const NetworkConnectionToClient* connection) const;
    bool IsObservedBy(const NetworkConnectionToClient* connection) const {
        return FindObserver(connection) != nullptr;
    }

    std::vector<Observer> observers_;
    std::optional<engine::Guid> lastRoom_;
    /// The server's entry for `lastRoom_` (its list of objects of no room when none).
    ServerRoom* room_ = nullptr;
    NetworkMatch* match_ = nullptr;
    bool dirtyQueued_ = false;
    bool roomChangeQueued_ = false;
    /// The object is in its room's list of objects with waiting calls.
    bool callsQueued_ = false;
    /// The place of the newest waiting call in the object's call order.
    uint64_t callSeq_ = 0;
};

}  // namespace zoo::net
