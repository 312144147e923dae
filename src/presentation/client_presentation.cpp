/*
 * Connects the match's presentation calls to the client's own UI, emote and view builders, and
 * performs the one start-up that makes those calls work. The ClientPresentation methods keep no
 * state and only forward. SetUpMatchPresentation loads the manifest, hands its sounds to
 * CreateAudioPlayers, then registers the presentation, the scene and the templates. The audio
 * players are kept across scene loads and created only when no instance exists.
 */
#include "presentation/client_presentation.h"

#include <memory>

#include "audio/audio_source.h"
#include "engine/game_object.h"
#include "engine/resources.h"
#include "engine/scene_manager.h"
#include "match/game_scene.h"
#include "match/match_hooks.h"
#include "presentation/animal_widgets.h"
#include "presentation/asset_manifest.h"
#include "presentation/audio_bgm_manager.h"
#include "presentation/audio_sfx_manager.h"
#include "presentation/emote_manager.h"
#include "presentation/end_game_ui.h"
#include "presentation/game_view.h"
#include "presentation/profile_picture_database.h"
#include "presentation/starting_countdown_ui.h"
#include "presentation/unit_views.h"

namespace zoo::presentation {

void ClientPresentation::ShowStartingCountdown() {
    StartingCountdownUI::ShowCountdown();
}

void ClientPresentation::ShowEndGame(int32_t winnerTeam, int32_t winnerTrophyChange,
                                     int32_t loserTrophyChange) {
    EndGameUI::Show(winnerTeam, winnerTrophyChange, loserTrophyChange);
}

// Goes through the static Deliver rather than a manager instance, because an emote can arrive
// before any manager is ready; Deliver then queues it.
void ClientPresentation::ReceiveEmote(int32_t team, const std::string& emote) {
    EmoteManager::Deliver(team, emote);
}

void ClientPresentation::BuildUnitView(engine::GameObject& root, match::AnimalEntity& unit,
                                       const match::UnitTemplateData& data) {
    // The namespace qualifier is required: the unqualified name would find this member function
    // first and call itself without end. The pickup and effect versions below depend on it too.
    presentation::BuildUnitView(root, unit, data);
}

void ClientPresentation::BuildPickupView(engine::GameObject& root, match::Milk& milk) {
    presentation::BuildPickupView(root, milk);
}

void ClientPresentation::BuildEffectView(engine::GameObject& root,
                                         const match::EffectTemplateData& data) {
    presentation::BuildEffectView(root, data);
}

namespace {

void CreateAudioPlayers(const ManifestAudio& audio) {
    if (!AudioBgmManager::m_instance) {
        engine::GameObject* go = engine::GameObject::Create("AudioBgmManager");
        // The object stays inactive while it is assembled, so the manager wakes only at
        // SetActive(true), with its sources, clip lists and indices already set.
        go->SetActive(false);
        auto* bgm = go->AddComponent<AudioBgmManager>();
        for (int i = 0; i < 2; ++i) {
            auto* source = go->AddComponent<audio::AudioSource>();
            source->playOnAwake = false;
            // The clips are short; the manager only moves to a new clip when a type changes,
            // so each clip repeats until then.
            source->loop = true;
            bgm->audio_source.emplace_back(source);
        }
        bgm->ambient_audio = audio.ambient;
        bgm->action_audio = audio.action;
        bgm->menu_audio = audio.menu;
        // An index of -1 marks an empty list, otherwise the first clip is selected: three ambient
        // clips give 0, none gives -1.
        bgm->selected_ambient_index = audio.ambient.empty() ? -1 : 0;
        bgm->selected_action_index = audio.action.empty() ? -1 : 0;
        bgm->selected_menu_index = audio.menu.empty() ? -1 : 0;
        engine::SceneManager::DontDestroyOnLoad(go);
        go->SetActive(true);
    }
    if (!AudioSfxManager::m_instance) {
        engine::GameObject* go = engine::GameObject::Create("AudioSfxManager");
        go->SetActive(false);
        // The pool size and output group keep the component's defaults; only the keyed clip list
        // comes from the manifest.
        go->AddComponent<AudioSfxManager>()->audioclip_common_list = audio.common;
        engine::SceneManager::DontDestroyOnLoad(go);
        go->SetActive(true);
    }
}

}  // namespace

ClientPresentation& SetUpMatchPresentation() {
    // Static because the hooks and the caller use this object by reference after the function
    // returns.
    static ClientPresentation presentation;
    const ManifestAudio audio = RegisterManifestAssets();
    ProfilePictureDatabase::Reset();
    engine::Resources::Register(ProfilePictureDatabase::kResourceName,
                                ProfilePictureDatabase::LoadRegistry());
    CreateAudioPlayers(audio);
    match::MatchHooks::Register(presentation);
    match::RegisterGameScene();
    RegisterClientGameScene();
    RegisterBuffEffectTemplates();
    // Assigns the whole shared list, so running the set-up again replaces the mappings instead of
    // adding duplicates.
    AnimalWidgetMappings() = RegisterAnimalWidgetTemplates();
    RegisterEmoteTemplates();
    return presentation;
}

}  // namespace zoo::presentation
