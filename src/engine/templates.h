#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"
#include "engine/vec.h"

namespace zoo::engine {

class Scene;

/// Fills a fresh root object (already named after the template) with components and
/// children. Hooks do not run while it builds; Awake/OnEnable run once the whole tree is placed.
using TemplateBuilder = std::function<void(GameObject& root)>;

/// Named object templates (prefabs) of the current Engine.
class Templates {
  public:
    static void Register(std::string name, TemplateBuilder builder);
    static bool Has(std::string_view name);
    static std::vector<std::string> Names();

    /// Builds a copy at a world position and rotation, as a root of the given scene (default:
    /// the scene being built, else the active scene). The copy is named "<name>(Clone)" unless
    /// the builder renamed the root, then "<that name>(Clone)". Unknown name: error log, nullptr.
    static GameObject* Instantiate(std::string_view name, Vec3 position, float rotation = 0.0f,
                                   Scene* scene = nullptr);
    /// Builds a copy under parent, keeping the template's local placement.
    static GameObject* Instantiate(std::string_view name, Transform* parent);
    /// Builds a copy at the template's own placement in the default scene.
    static GameObject* Instantiate(std::string_view name);

  private:
    static std::shared_ptr<GameObject> Build(std::string_view name);
};

inline GameObject* Instantiate(std::string_view name, Vec3 position, float rotation = 0.0f,
                               Scene* scene = nullptr) {
    return Templates::Instantiate(name, position, rotation, scene);
}
inline GameObject* Instantiate(std::string_view name, Transform* parent) {
    return Templates::Instantiate(name, parent);
}

}  // namespace zoo::engine
