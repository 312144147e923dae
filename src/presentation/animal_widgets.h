#pragma once

#include <string>
#include <vector>

#include "presentation/merge_ui_manager.h"

namespace zoo::presentation {

/// Size of a merge grid widget in canvas units.
inline constexpr float kWidgetSize = 176.0f;

/// The widget template name of a catalog id.
std::string AnimalWidgetTemplate(int32_t animalId);

/// Registers one merge grid widget template per catalog entry (an `AnimalItemParent` root with
/// the draggable `AnimalItem` and the stats panel) and gives the mapping of entries to them.
std::vector<AnimalPrefabMapping> RegisterAnimalWidgetTemplates();

}  // namespace zoo::presentation
