#pragma once

#include "engine/component.h"
#include "engine/game_object.h"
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
    /// Shown once a reply leaves the story standing (a failure, or no next stage), so the card,
    /// which covers the home screen, always has a way on; hidden while an ask is under way.
    engine::Ref<engine::GameObject> stalledActions;

    /// Asks again; nothing while an ask is under way.
    void TryAgain();
    /// Takes the card away for now; the next profile load brings the stage back.
    void Later();
    bool asking() const { return asking_; }

    void Start() override;

  private:
    engine::Routine AskForNextStage();
    void ShowStalledActions(bool shown);

    bool asking_ = false;
};

}  // namespace zoo::frontend
