/*
 * Adapts engine objects, time, scenes and frame hooks to the forms the networking code uses. Most
 * functions forward to the engine and hold no state; the exceptions are the hook ids kept in
 * Hooks, the role predicates published to the engine, and the record of scenes already numbered.
 * Scene ids are given once per scene, by walk order.
 */
#include "net/engine_glue.h"

#include <set>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "net/network_behaviour.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::net::glue {

// Clearing first means a second call replaces the earlier pair of hooks instead of adding another.
// With no current engine both callbacks are dropped and set() stays false.
void Hooks::Set(std::function<void()> poll, std::function<void()> flush) {
    Clear();
    auto* engine = engine::Engine::Current();
    if (engine == nullptr) return;
    engine_ = engine;
    pollId_ = engine->AddPreUpdateHook(std::move(poll));
    flushId_ = engine->AddPostLateUpdateHook(std::move(flush));
}

void Hooks::Clear() {
    if (engine_ == nullptr) return;
    // The engine may already be gone (a test tears it down first); then there is nothing to do.
    if (engine::Engine::Current() == engine_) {
        auto* engine = static_cast<engine::Engine*>(engine_);
        engine->RemoveHook(pollId_);
        engine->RemoveHook(flushId_);
    }
    // Reset even when the engine has gone, so a later Clear, such as the destructor's, does
    // nothing.
    engine_ = nullptr;
}

double UnscaledNow() {
    return engine::Engine::Current() != nullptr ? engine::Time::unscaledTime() : 0.0;
}

// The result is above zero whatever the engine reports, so a caller can divide by it: 30 gives 30,
// while 0 or a negative rate gives 60.
double TargetFrameRate() {
    const auto* engine = engine::Engine::Current();
    const int fps = engine != nullptr ? engine->targetFrameRate() : 0;
    return fps > 0 ? fps : 60.0;
}

// The predicates read active() each time they are asked, so one call is enough and later starts
// and stops are seen.
void PublishRoles() {
    engine::NetRoles::serverActive = [] { return NetworkServer::active() != nullptr; };
    engine::NetRoles::clientActive = [] { return NetworkClient::active() != nullptr; };
}

NetworkIdentity* GetIdentity(const engine::GameObject& object) {
    return object.GetComponent<NetworkIdentity>();
}

NetworkMatch* GetMatch(const engine::GameObject& object) {
    return object.GetComponent<NetworkMatch>();
}

std::vector<NetworkBehaviour*> GetBehaviours(const engine::GameObject& object) {
    return object.GetComponents<NetworkBehaviour>();
}

std::string ObjectName(const engine::GameObject& object) {
    return object.name();
}

std::string TemplateName(const engine::GameObject& object) {
    return object.templateName();
}

void DestroyObject(engine::GameObject& object) {
    // An object already being destroyed is left alone, so a repeated request does nothing.
    if (!object.IsDestroying()) engine::Destroy(&object);
}

void SetObjectActive(engine::GameObject& object, bool active) {
    object.SetActive(active);
}

void ReadPlacement(const engine::GameObject& object, float position[3], float& rotation) {
    engine::Vec3 p = object.transform().position();
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    rotation = object.transform().rotation();
}

void WritePlacement(engine::GameObject& object, const float position[3], float rotation) {
    object.transform().SetPositionAndRotation({position[0], position[1], position[2]}, rotation);
}

// Returns null for an empty or unknown template name, a failed build, or a template without a
// NetworkIdentity, so the caller must check.
NetworkIdentity* InstantiateForClient(const std::string& templateName, const float position[3],
                                      float rotation) {
    if (templateName.empty() || !engine::Templates::Has(templateName)) return nullptr;
    auto* object = engine::Templates::Instantiate(
        templateName, engine::Vec3{position[0], position[1], position[2]}, rotation);
    if (object == nullptr) return nullptr;
    auto* identity = object->GetComponent<NetworkIdentity>();
    if (identity == nullptr) {
        // The caller would get no pointer to this object, so it is destroyed here rather than left
        // in the scene.
        engine::Destroy(object);
        return nullptr;
    }
    return identity;
}

void AssignSceneIds(engine::Scene& scene) {
    static std::set<uint64_t> assigned;
    if (!assigned.insert(scene.GetInstanceID()).second) return;
    // The low 32 bits are left free for the index: a name hash of 0xABCD and the third identity
    // give 0x0000ABCD00000003.
    uint64_t high = static_cast<uint64_t>(StableId(scene.name())) << 32;
    uint64_t index = 0;
    for (auto* identity : scene.FindObjectsOfType<NetworkIdentity>(true)) {
        // Counted from 1 so that an assigned id is never 0, the value for "no scene id". Skipped
        // identities use up a number too, so the ids of those after them depend on walk position
        // alone.
        ++index;
        if (identity->sceneId == 0 && identity->netId() == 0) identity->sceneId = high | index;
    }
}

std::vector<NetworkIdentity*> SceneIdentities(engine::Scene& scene) {
    return scene.FindObjectsOfType<NetworkIdentity>(true);
}

void WarnClientInactive(std::string_view signature) {
    // The guard logs when no client runs at all; with another client active it stays quiet,
    // yet this object's side is still not a client, so the same warning is due.
    if (engine::ClientOnlyGuard::Check(signature)) {
        engine::Log::Warning("[Client] function '" + std::string(signature) +
                             "' called when client was not active");
    }
}

void WarnServerInactive(std::string_view signature) {
    // Check has already logged when it returns false; this adds the warning for the case where
    // some server is active but this object's side is not one.
    if (engine::ServerOnlyGuard::Check(signature)) {
        engine::Log::Warning("[Server] function '" + std::string(signature) +
                             "' called when server was not active");
    }
}

}  // namespace zoo::net::glue
