/*
 * Every frame this polls the local player's state, fills the bar from the time left and swaps the
 * preview widget when the next animal's id changes. Templates come from the merge grid's mappings,
 * so bar and preview both stay as they are until a player state and a grid exist.
 */
#include "presentation/next_animal_display.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/templates.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "presentation/animal_item.h"
#include "presentation/merge_ui_manager.h"
#include "ui/canvas_group.h"
#include "ui/image.h"
#include "ui/rect_transform.h"

namespace zoo::presentation {

float NextAnimalDisplay::FillFor(float nextAnimalTimeLeft) {
    // A quarter of the interval left gives 0.75; times outside the interval clamp to empty or
    // full.
    return std::clamp(1.0f - nextAnimalTimeLeft / match::PlayerAPI::kFreeAnimalInterval, 0.0f,
                      1.0f);
}

void NextAnimalDisplay::Update() {
    match::PlayerController* local = match::PlayerController::Instance();
    match::PlayerAPI* api = local != nullptr ? local->clientAPI.get() : nullptr;
    // Looked up again only once the one found is gone.
    if (!grid_) grid_ = MergeUIManager::Find();
    if (api == nullptr || !grid_) return;

    if (ui::Image* bar = fillBar.get()) {
        // Checked once per display: a bar already authored as Filled keeps its own method and
        // origin.
        if (!barPrepared_ && bar->type != ui::Image::Type::Filled) {
            bar->type = ui::Image::Type::Filled;
            bar->fillMethod = ui::Image::FillMethod::Horizontal;
            bar->fillOrigin = ui::Image::FillOrigin::Start;
        }
        barPrepared_ = true;
        bar->SetFillAmount(FillFor(api->nextAnimalTimeLeft()));
    }

    const int32_t id = api->nextAnimalId.get();
    if (id == currentPreviewId) return;
    if (currentPreviewGo) engine::Destroy(currentPreviewGo.get());
    currentPreviewGo.Reset();
    // Stored before the exits below, so an id without a mapping leaves the preview empty and is
    // not retried every frame.
    currentPreviewId = id;
    if (id <= 0 || !previewContainer) return;
    const AnimalPrefabMapping* mapping = grid_->MappingFor(id);
    if (mapping == nullptr) return;
    engine::GameObject* copy = engine::Instantiate(mapping->prefab, previewContainer.get());
    if (copy == nullptr) return;
    if (auto* rt = copy->GetComponent<ui::RectTransform>()) rt->SetAnchoredPosition({0.0f, 0.0f});
    // The copy shares the grid widgets' template, so its item behaviour and pointer blocking are
    // turned off.
    if (auto* item = copy->GetComponent<AnimalItem>()) item->SetEnabled(false);
    if (auto* group = copy->GetComponent<ui::CanvasGroup>()) group->blocksRaycasts = false;
    currentPreviewGo = copy;
}

}  // namespace zoo::presentation
