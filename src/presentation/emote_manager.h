#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace zoo::engine {
class Transform;
}

namespace zoo::presentation {

class MergeUIManager;

/// The menu's emote collection (`EmotesDatabaseManager`), as the in-match emote bar reads it.
/// The front end registers both; until then `RegisterEmoteTemplates` fills them.
struct EmoteCollection {
    /// `selected_emotes`: the chosen ids in bar order, an empty id for a free slot; nothing
    /// when there is no selection.
    static inline std::function<std::optional<std::vector<std::string>>()> selectedEmotes;
    /// `all_emotes`: the template name of an emote id, empty when the collection has none.
    static inline std::function<std::string(const std::string&)> emoteTemplate;
};

/// The component of each emote template: the picture's selection tick and the unlocked flag the
/// emote collection sets.
class Emote : public engine::Component {
  public:
    engine::Ref<engine::GameObject> tick;
    bool unlocked = false;

    bool selected() const { return selected_; }
    void SetSelected(bool value);

  private:
    bool selected_ = false;
};

/// The in-match emote bar and the two bubbles: sends the player's chosen emote and shows each
/// emote the server relays, the local team's in the ally bubble and the other in the enemy one.
class EmoteManager : public engine::Component {
  public:
    engine::Ref<MergeUIManager> mergeUIManager;
    /// The bar; its children are the button slots.
    engine::Ref<engine::Transform> emotes_list;
    engine::Ref<engine::GameObject> ally_emote, enemy_emote;
    /// The manager of the game scene, stored on its first frame.
    static inline engine::Ref<EmoteManager> Instance;
    bool emotesTabActive = false;
    engine::Coroutine allyCoroutine, enemyCoroutine;

    static constexpr float kPopSeconds = 0.2f;
    static constexpr float kHoldSeconds = 2.8f;

    /// Where the match's emote carriers hand their emote: to the manager when it can tell the
    /// sides apart, else held until it can; one held longer than a bubble shows is dropped
    /// with a log line.
    static void Deliver(int32_t team, const std::string& emote);
    /// The merge grid's local state is known, so an emote can go to its bubble.
    bool IsReady() const;

    void ToggleEmotesTabActive();
    void ReceiveEmote(int32_t team, const std::string& emote);
    engine::Routine ReceiveEmo(int32_t team, std::string emote, bool isAlly);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void FillBar();
};

/// The template name of an emote id ("Emote_<id>").
std::string EmoteTemplate(const std::string& id);

/// Registers the emote templates (the picture "Emotes/<id>" with a button, the `Emote`
/// component and its tick) for the catalog's ids: "angry", "cool", "gg", "happy", "laugh",
/// "love", "sad", "sleepy". Until the front end sets `EmoteCollection`, these are the collection
/// and the selection is "happy", "laugh", "angry".
void RegisterEmoteTemplates();

}  // namespace zoo::presentation
