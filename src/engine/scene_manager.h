#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async_operation.h"
#include "engine/event.h"
#include "engine/scene.h"

namespace zoo::engine {

enum class LoadSceneMode { Single, Additive };
enum class LocalPhysicsMode { None, Physics2D };

using SceneBuilder = std::function<void(Scene&)>;

/// Scenes of the current Engine. A scene is made by its registered builder, which creates the
/// scene's objects (GameObject::Create and Instantiate go to the scene being built); Awake and
/// OnEnable run for them after the builder returns, then sceneLoaded is raised.
/// A Single load unloads every other scene (the keep-alive scene stays) and activates the new
/// one. There is always an active scene: the engine starts with an empty scene "Init".
class SceneManager {
  public:
    static void RegisterScene(std::string name, SceneBuilder builder);
    static bool IsSceneRegistered(std::string_view name);

    /// Loads now; nullptr (error log) for an unknown name.
    static Scene* LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single,
                            LocalPhysicsMode physics = LocalPhysicsMode::None);
    /// Loads in the completion phase of the next frame; empty handle for an unknown name.
    static AsyncOperation LoadSceneAsync(std::string_view name,
                                         LoadSceneMode mode = LoadSceneMode::Single,
                                         LocalPhysicsMode physics = LocalPhysicsMode::None);
    /// Unloads in the completion phase of the next frame (objects get OnDisable/OnDestroy).
    /// Empty handle when the scene is not loaded or is the last loaded scene.
    static AsyncOperation UnloadSceneAsync(Scene* scene);

    static Scene* GetActiveScene();
    static bool SetActiveScene(Scene* scene);
    /// Loaded scenes in load order (the keep-alive scene is not counted).
    static int sceneCount();
    static Scene* GetSceneAt(int index);
    static Scene* GetSceneByName(std::string_view name);

    /// Moves a root object (with its children) to another loaded scene; physics bodies move
    /// to that scene's physics.
    static void MoveGameObjectToScene(GameObject* go, Scene* scene);
    /// Keeps a root object across Single loads, in the scene "DontDestroyOnLoad".
    static void DontDestroyOnLoad(GameObject* go);
    /// The keep-alive scene (created on first use).
    static Scene* GetDontDestroyOnLoadScene();

    static Event<Scene&, LoadSceneMode>& sceneLoaded();
    static Event<Scene&>& sceneUnloaded();

  private:
    friend class Engine;
    static Scene* LoadNow(std::string_view name, LoadSceneMode mode, LocalPhysicsMode physics);
    static bool UnloadNow(Scene* scene);
};

/// First component of that kind in the loaded scenes (the keep-alive scene included).
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    for (int i = 0; i < SceneManager::sceneCount(); ++i)
        if (auto* t = SceneManager::GetSceneAt(i)->FindObjectOfType<T>(includeInactive)) return t;
    if (auto* keep = SceneManager::GetDontDestroyOnLoadScene())
        return keep->FindObjectOfType<T>(includeInactive);
    return nullptr;
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    for (int i = 0; i < SceneManager::sceneCount(); ++i) {
        auto found = SceneManager::GetSceneAt(i)->FindObjectsOfType<T>(includeInactive);
        out.insert(out.end(), found.begin(), found.end());
    }
    if (auto* keep = SceneManager::GetDontDestroyOnLoadScene()) {
        auto found = keep->FindObjectsOfType<T>(includeInactive);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace zoo::engine
