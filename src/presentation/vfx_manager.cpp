/*
 * Hands out effect copies from pools, one per kind, that Start fills and later requests grow in
 * batches. The vfxList entry holds a kind's cursor, vfxGOList its copies, and vfxDict leads from
 * the kind to the entry. A request takes the copy at the cursor and moves the cursor on; freeing a
 * lower copy moves it back. Requests made before Start find no pool and return null.
 */
#include "presentation/vfx_manager.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/templates.h"

namespace zoo::presentation {

void VFXManager::Awake() {
    Instance = this;
}

void VFXManager::Start() {
    // A batch of 0 would never raise max, so the growing loop in RequestVFX would not end.
    if (intervalAmount < 1) {
        engine::Log::Error("[VFXManager] intervalAmount {} is below 1; batches of 1 are used",
                           intervalAmount);
        intervalAmount = 1;
    }
    int32_t highest = -1;
    for (const VFX& entry : vfxList) highest = std::max(highest, static_cast<int32_t>(entry.vfx));
    // Indexed by the kind's number, so a highest kind of 1 needs two lists.
    vfxGOList.assign(static_cast<size_t>(highest + 1), {});
    for (size_t i = 0; i < vfxList.size(); ++i) {
        vfxDict[vfxList[i].vfx] = i;
        AddVFX(vfxList[i], intervalAmount);
    }
}

std::vector<engine::Ref<engine::GameObject>>* VFXManager::ListOf(VFX_LIST vfx) {
    const auto index = static_cast<size_t>(vfx);
    return index < vfxGOList.size() ? &vfxGOList[index] : nullptr;
}

void VFXManager::AddVFX(VFX& vfx, int32_t amount) {
    (void)amount;  // batches are always intervalAmount
    auto* list = ListOf(vfx.vfx);
    if (list == nullptr) return;
    for (int32_t i = 0; i < intervalAmount; ++i) {
        engine::GameObject* copy = vfx.parent
                                       ? engine::Instantiate(vfx.prefab, &vfx.parent->transform())
                                       : engine::Templates::Instantiate(vfx.prefab);
        // A missing template still takes its place, so indexes and the cursor stay in step.
        if (copy == nullptr) copy = engine::GameObject::Create(vfx.prefab);
        copy->SetActive(false);
        list->emplace_back(copy);
    }
    vfx.max += intervalAmount;
}

engine::GameObject* VFXManager::RequestVFX(VFX_LIST vfx) {
    auto found = vfxDict.find(vfx);
    auto* list = ListOf(vfx);
    if (found == vfxDict.end() || list == nullptr) {
        engine::Log::Error("[VFXManager] No pool for effect kind {}", static_cast<int32_t>(vfx));
        return nullptr;
    }
    VFX& entry = vfxList[found->second];
    engine::GameObject* taken = (*list)[static_cast<size_t>(entry.min)].get();
    entry.min += 1;
    auto isActive = [&](int32_t i) {
        const engine::GameObject* go = (*list)[static_cast<size_t>(i)].get();
        return go != nullptr && go->activeSelf();
    };
    // Leaves the cursor on an inactive copy for the next request, growing the pool ahead of need:
    // with batches of 2, the second request takes copy 1, moves the cursor to 2 and makes copies 2
    // and 3.
    while (true) {
        while (entry.min >= entry.max) AddVFX(entry, intervalAmount);
        if (!isActive(entry.min)) break;
        entry.min += 1;
    }
    if (taken != nullptr) taken->SetActive(true);
    return taken;
}

void VFXManager::FreeVFX(VFX_LIST vfx, engine::GameObject* go) {
    if (go == nullptr) return;
    go->SetActive(false);
    auto found = vfxDict.find(vfx);
    auto* list = ListOf(vfx);
    if (found == vfxDict.end() || list == nullptr) return;
    for (size_t i = 0; i < list->size(); ++i) {
        if (!(*list)[i].SameTarget(go)) continue;
        VFX& entry = vfxList[found->second];
        // With the cursor at 3, freeing copy 1 sets it to 1; the next request then steps over copy
        // 2 if that is active.
        if (static_cast<int32_t>(i) <= entry.min) entry.min = static_cast<int32_t>(i);
        return;
    }
}

}  // namespace zoo::presentation
