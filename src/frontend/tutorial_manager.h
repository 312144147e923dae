#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"

namespace zoo::frontend {

class TutorialElement;

/// Shows the stage of the tutorial that the player's profile names: a copy of the stage's
/// template (whose root carries a `TutorialElement`), replacing the one shown before. One per
/// process; it lives across scene loads.
class TutorialManager : public engine::Component {
  public:
    static TutorialManager* Instance();

    /// Parent of stage elements; when missing, the first canvas of the loaded scenes.
    engine::Ref<engine::Transform> uiParent;
    /// Stage templates; each is named after the stage it shows.
    std::vector<std::string> prefabEntries;
    /// Stage name to template name.
    std::map<std::string, std::string> tutorialPrefabs;
    engine::Ref<TutorialElement> currentActiveElement;
    std::string currentStage;

    void StartTutorialFlow(const std::string& initialStage);
    /// Removes the shown element and shows the stage's; nothing for "" or "completed".
    void ShowStagePrefab(const std::string& stageName);

    void Awake() override;
    void OnDestroy() override;

  private:
    engine::Ref<engine::GameObject> shown_;
};

}  // namespace zoo::frontend
