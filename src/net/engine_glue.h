#pragma once

// The few places where the networking layer touches the engine, kept in one file.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async_operation.h"
#include "engine/game_object.h"
#include "engine/scene.h"

namespace zoo::net {

class NetworkBehaviour;
class NetworkIdentity;
class NetworkMatch;

namespace glue {

/// Frame hooks on the current engine; `Hooks` removes them when it goes away.
class Hooks {
  public:
    Hooks() = default;
    ~Hooks() { Clear(); }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;
    void Set(std::function<void()> poll, std::function<void()> flush);
    void Clear();
    bool set() const { return engine_ != nullptr; }

  private:
    void* engine_ = nullptr;
    uint64_t pollId_ = 0;
    uint64_t flushId_ = 0;
};

double UnscaledNow();
/// Frames per second the engine's loop aims for (60 when it names none).
double TargetFrameRate();
/// Keeps the engine's role predicates in step with the started servers and clients.
void PublishRoles();

NetworkIdentity* GetIdentity(const engine::GameObject& object);
NetworkMatch* GetMatch(const engine::GameObject& object);
std::vector<NetworkBehaviour*> GetBehaviours(const engine::GameObject& object);
std::string ObjectName(const engine::GameObject& object);
std::string TemplateName(const engine::GameObject& object);
void DestroyObject(engine::GameObject& object);
void SetObjectActive(engine::GameObject& object, bool active);
void ReadPlacement(const engine::GameObject& object, float position[3], float& rotation);
void WritePlacement(engine::GameObject& object, const float position[3], float rotation);
NetworkIdentity* InstantiateForClient(const std::string& templateName, const float position[3],
                                      float rotation);

/// Gives every networked object authored in the scene its stable scene id, once per scene:
/// a hash of the scene name in the high half, the object's position in a depth-first walk
/// (inactive objects included) in the low half.
void AssignSceneIds(engine::Scene& scene);
std::vector<NetworkIdentity*> SceneIdentities(engine::Scene& scene);

void WarnClientInactive(std::string_view signature);
void WarnServerInactive(std::string_view signature);

}  // namespace glue
}  // namespace zoo::net
