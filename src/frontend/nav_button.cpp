/*
 * Animates one tab between its focused and unfocused looks. The sprite and the label's visibility
 * switch at once, while label alpha and icon lift move linearly over several frames through Apply.
 */
#include "frontend/nav_button.h"

#include "engine/game_object.h"
#include "engine/mathf.h"
#include "engine/task.h"
#include "engine/time.h"
#include "ui/image.h"
#include "ui/layout_group.h"
#include "ui/text.h"

namespace zoo::frontend {

using engine::Ref;

namespace {

// Prefers an image named "Icon" among the direct children, then anywhere below, then the first
// image found; null when there is none.
ui::Image* FindIconImage(ui::HorizontalLayoutGroup& group) {
    auto& root = group.gameObject();
    for (auto& child : root.childObjects())
        if (child->name() == "Icon")
            if (auto* image = child->GetComponent<ui::Image>()) return image;
    std::vector<ui::Image*> images = root.GetComponentsInChildren<ui::Image>();
    for (auto* image : images)
        if (image->gameObject().name() == "Icon") return image;
    return images.empty() ? nullptr : images.front();
}

}  // namespace

// The original sprite is read just once, before a focus can swap it, so unfocusing has a sprite to
// return to.
void NavButton::InitializeIfNeeded() {
    // A button made in code wakes before its parts are set; it looks again when animated.
    if (isInitialized || (!icon && !iconImage)) return;
    isInitialized = true;
    if (!iconImage && icon) iconImage = FindIconImage(*icon);
    if (iconImage) originalSprite = iconImage->sprite();
}

void NavButton::Apply(float t) {
    if (text) text->color.a = t;
    if (icon) {
        ui::Padding padding = icon->padding();
        // With the 30-unit lift, t = 0.25 gives 7.5, set as 8, and t = 0.75 gives 22.5, set as 22.
        padding.bottom = static_cast<float>(engine::Mathf::RoundToInt(kLift * t));
        icon->SetPadding(padding);
    }
}

engine::Routine NavButton::Focused() {
    Ref<NavButton> self(this);
    InitializeIfNeeded();
    if (iconImage && selectedSprite) iconImage->SetSprite(selectedSprite);
    if (text) text->gameObject().SetActive(true);
    float t = 0.0f;
    while (t < 1.0f) {
        // The tab may have been destroyed during the wait, so its members are touched only after
        // this check.
        if (!self) co_return;
        Apply(t);
        t += 10.0f * engine::Time::deltaTime();
        co_await engine::NextFrame{};
    }
    if (self) Apply(1.0f);
}

engine::Routine NavButton::Unfocused() {
    Ref<NavButton> self(this);
    InitializeIfNeeded();
    if (iconImage) {
        if (unselectedSprite)
            iconImage->SetSprite(unselectedSprite);
        else if (originalSprite)
            iconImage->SetSprite(originalSprite);
    }
    if (text) text->gameObject().SetActive(false);
    float t = 0.0f;
    while (t < 1.0f) {
        if (!self) co_return;
        Apply(1.0f - t);
        t += 10.0f * engine::Time::deltaTime();
        co_await engine::NextFrame{};
    }
    // The loop ends without applying a t of 1 or more, so the exact resting pose is set here.
    if (self) Apply(0.0f);
}

}  // namespace zoo::frontend
