#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/object.h"

namespace zoo::match {
struct AnimalData;
}
namespace zoo::ui {
class Text;
}

namespace zoo::frontend {

class AlmanacEntry;

/// The almanac's detail panel: an animal's growth stages, its recipe (input, input, arrow,
/// result) and a text with three tabs (stats, description, draconian ability).
class AlmanacManager : public engine::Component {
  public:
    enum class DESCRIPTION : int32_t { STATS = 0, DESCRIPTION = 1, DRACONIAN_ABILITY = 2 };

    /// The panel that `Start` registered; none before and once it is destroyed.
    static AlmanacManager* instance();

    engine::Ref<engine::GameObject> almanacEntry;
    engine::Ref<engine::GameObject> stages;
    engine::Ref<engine::GameObject> recipe;
    engine::Ref<ui::Text> descriptionText;
    /// Template name of the arrow tile of the recipe row.
    std::string arrow;
    engine::Ref<engine::GameObject> statsButton;
    engine::Ref<engine::GameObject> descriptionButton;
    engine::Ref<engine::GameObject> draconianButton;
    DESCRIPTION descriptionType = DESCRIPTION::STATS;
    engine::Ref<AlmanacEntry> current;

    void ShowAlmanacScreen(AlmanacEntry& entry);
    void ShowDescription();
    void SetDescriptionType(DESCRIPTION type);

    void Start() override;
    void OnDestroy() override;

  private:
    /// Shows which of the three tabs is `descriptionType`.
    void MarkChosenTab();
    /// The animal of `current`, kept apart: a tile copied into a row is destroyed when the
    /// panel opens for it, and the tabs still describe its animal.
    const match::AnimalData* shownAnimal_ = nullptr;
};

}  // namespace zoo::frontend
