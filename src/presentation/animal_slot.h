#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/object.h"
#include "ui/event_interfaces.h"

namespace zoo::ui {
class Image;
}

namespace zoo::presentation {

class MergeUIManager;

/// The drop target of one inventory slot: a widget dropped on it asks the manager for a merge
/// or a move.
class AnimalSlot : public engine::Component, public ui::IDropHandler {
  public:
    int32_t index = 0;
    /// Tinted by the merge highlights.
    engine::Ref<ui::Image> slotImg;
    engine::Ref<MergeUIManager> manager;

    void OnDrop(ui::PointerEventData& e) override;
};

}  // namespace zoo::presentation
