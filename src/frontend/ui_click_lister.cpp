/*
 * In the frame a press begins, gathers the names of the objects hit at the pointer into one log
 * line, such as "Clicked on: Icon, Panel"; a press that hits nothing named logs nothing.
 */
#include "frontend/ui_click_lister.h"

#include <string>

#include "engine/game_object.h"
#include "engine/log.h"
#include "gfx/input.h"
#include "ui/event_system.h"

namespace zoo::frontend {

void UIClickLister::Update() {
    if (!active) return;
    const gfx::PointerState& pointer = gfx::Input::pointer();
    auto* events = ui::EventSystem::current();
    if (!pointer.pressedThisFrame || !events) return;
    std::string names;
    for (const auto& hit : events->RaycastAll(pointer.position)) {
        if (!hit.gameObject) continue;
        if (!names.empty()) names += ", ";
        names += hit.gameObject->name();
    }
    if (!names.empty()) engine::Log::Info("Clicked on: " + names);
}

}  // namespace zoo::frontend
