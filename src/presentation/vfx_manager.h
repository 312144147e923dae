#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"

namespace zoo::presentation {

/// Pools of ready-made copies of effect templates, one pool per kind: an effect is shown by
/// activating a copy instead of creating one. Copies are made in batches, handed out lowest
/// index first and given back by deactivating them; a pool only grows.
class VFXManager : public engine::Component {
  public:
    enum class VFX_LIST : int32_t { REGEN = 0, POOF = 1 };

    /// One kind's authored entry and its cursor.
    struct VFX {
        VFX_LIST vfx = VFX_LIST::REGEN;
        /// Template name of the effect.
        std::string prefab;
        /// Copies are created under this object (a scene root when empty).
        engine::Ref<engine::GameObject> parent;
        /// Index of the copy the next request hands out.
        int32_t min = 0;
        /// Copies made so far.
        int32_t max = 0;
    };

    /// The manager last created.
    static inline engine::Ref<VFXManager> Instance;

    int32_t initialAmount = 0;
    /// Copies per batch.
    int32_t intervalAmount = 1;
    std::vector<std::vector<engine::Ref<engine::GameObject>>> vfxGOList;
    std::vector<VFX> vfxList;
    /// Kind to its entry's place in `vfxList`.
    std::map<VFX_LIST, size_t> vfxDict;

    void AddVFX(VFX& vfx, int32_t amount);
    /// An active copy of the kind; null (logged) for a kind without an entry.
    engine::GameObject* RequestVFX(VFX_LIST vfx);
    void FreeVFX(VFX_LIST vfx, engine::GameObject* go);

    void Awake() override;
    void Start() override;

  private:
    std::vector<engine::Ref<engine::GameObject>>* ListOf(VFX_LIST vfx);
};

}  // namespace zoo::presentation
