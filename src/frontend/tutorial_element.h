#pragma once

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace zoo::frontend {

class TutorialManager;

/// Base of the root component of a tutorial stage's template.
class TutorialElement : public engine::Component {
  public:
    engine::Ref<TutorialManager> manager;

    virtual void Initialize(TutorialManager& shownBy) { manager = &shownBy; }
};

/// The first story step: asks the backend's "tutorial" function for the next stage half a
/// second after it shows, behind the loading overlay.
class Story1Element : public TutorialElement {
  public:
    void Start() override;

  private:
    engine::Routine AskForNextStage();
};

}  // namespace zoo::frontend
