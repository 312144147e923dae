#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/object.h"

namespace zoo::engine {
class Transform;
}
namespace zoo::ui {
class Image;
}

namespace zoo::presentation {

class MergeUIManager;

/// Progress toward the next free animal, and a preview of that animal.
class NextAnimalDisplay : public engine::Component {
  public:
    engine::Ref<ui::Image> fillBar;
    engine::Ref<engine::Transform> previewContainer;
    int32_t currentPreviewId = -1;
    engine::Ref<engine::GameObject> currentPreviewGo;

    /// The bar's fill for the time left until the next free animal.
    static float FillFor(float nextAnimalTimeLeft);

    void Update() override;

  private:
    engine::Ref<MergeUIManager> grid_;
    bool barPrepared_ = false;
};

}  // namespace zoo::presentation
