/*
 * Runs the almanac screen: clicking a tile passes its AlmanacEntry to the manager registered in
 * Instance(), which rebuilds the stage and recipe rows and writes the text of the chosen tab. The
 * rows are filled with fresh tiles that carry the source tile's data, so a click on one opens the
 * same page. ShowDescription works from the stored animal and tab, so both must be set before it
 * is called.
 */
#include <fmt/format.h>

#include <utility>

#include "engine/game_object.h"
#include "engine/templates.h"
#include "frontend/almanac_entry.h"
#include "frontend/almanac_manager.h"
#include "gfx/skeleton_animation.h"
#include "match/animal_data.h"
#include "ui/button.h"
#include "ui/text.h"

namespace zoo::frontend {

using engine::GameObject;
using engine::Ref;

namespace {

Ref<AlmanacManager>& Instance() {
    static Ref<AlmanacManager> instance;
    return instance;
}

// Recurses through active children only: an inactive child keeps its whole subtree as the template
// built it. The object passed in is not tested itself.
void EnableAll(GameObject& object) {
    for (auto* component : object.GetComponents<engine::Component>()) component->SetEnabled(true);
    for (auto& child : object.childObjects())
        if (child->activeSelf()) EnableAll(*child);
}

void DestroyChildren(GameObject* parent) {
    if (!parent) return;
    for (auto& child : parent->childObjects()) engine::Destroy(child.get());
}

// Missing animal data and an empty text both count as no ability.
bool HasDraconianAbility(const AlmanacEntry& entry) {
    return entry.current && !entry.current->draconianAbility.empty();
}

}  // namespace

// Builds from the template, not from this object, so only the four fields assigned below carry
// over. Returns nullptr without a template name, or when the copy has no AlmanacEntry; in that
// second case the copy still stays under parent.
AlmanacEntry* AlmanacEntry::CopyUnder(engine::Transform& parent) const {
    const std::string& name = gameObject().templateName();
    GameObject* copy = name.empty() ? nullptr : engine::Templates::Instantiate(name, &parent);
    auto* tile = copy ? copy->GetComponent<AlmanacEntry>() : nullptr;
    if (tile) {
        tile->current = current;
        tile->stages = stages;
        tile->input_1 = input_1;
        tile->input_2 = input_2;
    }
    if (copy) EnableAll(*copy);
    return tile;
}

void AlmanacEntry::Start() {
    if (auto* button = GetComponent<ui::Button>()) {
        Ref<AlmanacEntry> self(this);
        button->onClick.Subscribe([self] {
            // The manager is looked up at click time, so a tile may start before the manager does.
            if (self && AlmanacManager::instance())
                AlmanacManager::instance()->ShowAlmanacScreen(*self);
        });
    }
    if (auto* picture = GetComponentInChildren<gfx::SkeletonAnimation>()) {
        // The animation already on track 0 wins over startingAnimation and is set again as
        // looping; if both are missing, the picture is left alone.
        std::string starting = picture->startingAnimation;
        if (auto* playing = picture->state().GetCurrent(0)) starting = playing->animationName;
        if (!starting.empty()) picture->state().SetAnimation(0, starting, true);
    }
}

AlmanacManager* AlmanacManager::instance() {
    return Instance().get();
}

void AlmanacManager::Start() {
    Instance() = this;
    auto bind = [this](const Ref<GameObject>& object, DESCRIPTION type) {
        auto* button = object ? object->GetComponent<ui::Button>() : nullptr;
        if (!button) return;
        Ref<AlmanacManager> self(this);
        button->onClick.Subscribe([self, type] {
            if (self) self->SetDescriptionType(type);
        });
    };
    bind(statsButton, DESCRIPTION::STATS);
    bind(descriptionButton, DESCRIPTION::DESCRIPTION);
    bind(draconianButton, DESCRIPTION::DRACONIAN_ABILITY);
}

void AlmanacManager::OnDestroy() {
    // If a second manager has started since, it holds the slot, and destroying this one must not
    // clear it.
    if (Instance().get() == this) Instance() = {};
}

void AlmanacManager::SetDescriptionType(DESCRIPTION type) {
    descriptionType = type;
    ShowDescription();
}

void AlmanacManager::ShowAlmanacScreen(AlmanacEntry& entry) {
    // Keep the tile: it may be a copy in a row that is about to be cleared.
    Ref<AlmanacEntry> shown(&entry);
    if (almanacEntry) almanacEntry->SetActive(true);
    // Both rows are emptied before any copy is added, because DestroyChildren takes every child it
    // finds.
    DestroyChildren(stages.get());
    DestroyChildren(recipe.get());
    if (stages)
        for (const auto& stage : entry.stages)
            if (stage) stage->CopyUnder(stages->transform());
    current = shown;
    shownAnimal_ = entry.current;
    // Must run before ShowDescription, or a hidden tab would stay chosen with an empty text. The
    // fallback persists: later entries open on DESCRIPTION until another tab is picked.
    if (descriptionType == DESCRIPTION::DRACONIAN_ABILITY && !HasDraconianAbility(entry))
        descriptionType = DESCRIPTION::DESCRIPTION;
    if (draconianButton) draconianButton->SetActive(HasDraconianAbility(entry));
    ShowDescription();
    // Needs both inputs; with just one the row stays empty. Creation order gives input_1, input_2,
    // arrow, result.
    if (recipe && entry.input_1 && entry.input_2) {
        engine::Transform& row = recipe->transform();
        entry.input_1->CopyUnder(row);
        entry.input_2->CopyUnder(row);
        if (!arrow.empty()) engine::Templates::Instantiate(arrow, &row);
        entry.CopyUnder(row);
    }
}

void AlmanacManager::MarkChosenTab() {
    // As the tab strip does: the chosen tab cannot be chosen again, which its look shows.
    const std::pair<const Ref<GameObject>*, DESCRIPTION> tabs[] = {
        {&statsButton, DESCRIPTION::STATS},
        {&descriptionButton, DESCRIPTION::DESCRIPTION},
        {&draconianButton, DESCRIPTION::DRACONIAN_ABILITY}};
    for (const auto& [object, type] : tabs)
        if (auto* button = *object ? (*object)->GetComponent<ui::Button>() : nullptr)
            button->SetInteractable(type != descriptionType);
}

void AlmanacManager::ShowDescription() {
    MarkChosenTab();
    // Tabs are marked even with no animal shown, so a tab picked early applies to the first entry
    // opened.
    if (!shownAnimal_ || !descriptionText) return;
    const match::AnimalData& animal = *shownAnimal_;
    switch (descriptionType) {
        case DESCRIPTION::STATS: {
            // Power 3 and speed 2 give "POWER: 3" and "SPD: 2" on separate lines; an effect, if
            // present, follows on the third.
            std::string text =
                fmt::format("POWER: {0}\n", animal.power) + fmt::format("SPD: {0}\n", animal.speed);
            if (!animal.effectDescription.empty())
                text += "Effect Description: " + animal.effectDescription;
            descriptionText->SetText(std::move(text));
            break;
        }
        case DESCRIPTION::DESCRIPTION:
            descriptionText->SetText(animal.description);
            break;
        case DESCRIPTION::DRACONIAN_ABILITY:
            descriptionText->SetText(animal.draconianAbility);
            break;
    }
}

}  // namespace zoo::frontend
