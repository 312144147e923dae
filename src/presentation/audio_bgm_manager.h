#pragma once

#include <memory>
#include <vector>

#include "audio/audio_clip.h"
#include "audio/audio_source.h"
#include "engine/component.h"
#include "engine/object.h"

namespace zoo::presentation {

enum class AUDIO_BGM_TYPE { AMBIENT = 0, ACTION = 1, MENU = 2, NUM_BGM_TYPES = 3 };

/// The persistent music player: three kinds of music (ambient on the home screen, action during
/// a match, menu at start-up) cross-faded between two sources. The first manager created keeps
/// the instance and lives across scene loads; later copies remove their own object.
///
/// Authored fields (`default_bgm`, the sources, the clips, the flags and selected indices) must
/// be set before the component wakes: on an inactive object, in a template or a scene builder.
class AudioBgmManager : public engine::Component {
  public:
    static inline engine::Ref<AudioBgmManager> m_instance;

    AUDIO_BGM_TYPE default_bgm = AUDIO_BGM_TYPE::MENU;
    /// The music sources; the cross-fade and the source rotation use the first two.
    std::vector<engine::Ref<audio::AudioSource>> audio_source;
    std::vector<std::shared_ptr<audio::AudioClip>> ambient_audio;
    std::vector<std::shared_ptr<audio::AudioClip>> action_audio;
    std::vector<std::shared_ptr<audio::AudioClip>> menu_audio;
    int audio_source_current = 0;
    static constexpr float fade_duration = 3.0f;
    AUDIO_BGM_TYPE audio_type_current = AUDIO_BGM_TYPE::NUM_BGM_TYPES;
    bool randomise_music_ambient = false;
    bool randomise_music_action = false;
    bool randomise_music_menu = false;
    int selected_ambient_index = -1;
    int selected_action_index = -1;
    int selected_menu_index = -1;
    bool enable_override_music = false;
    int random_ambient_index = 0;
    int random_action_index = 0;
    int random_menu_index = 0;
    float clip_length_remaining = 0.0f;
    bool fading_in_process = false;
    std::shared_ptr<audio::AudioClip> custom_bgm;
    float fading_duration_inverse = 0.0f;

    void PlayAmbient() { PlayBgmType(AUDIO_BGM_TYPE::AMBIENT); }
    void PlayAction() { PlayBgmType(AUDIO_BGM_TYPE::ACTION); }
    void PlayMenu() { PlayBgmType(AUDIO_BGM_TYPE::MENU); }
    /// The type's in-turn rule when its randomise flag is set, else its selected clip.
    void PlayBgmType(AUDIO_BGM_TYPE type);
    /// The next clip of the type in turn; nothing while that type plays (unless overriding).
    void PlayRandom(AUDIO_BGM_TYPE type);
    /// The type's selected clip, always restarted; "Music not selected" without a valid index.
    void PlaySelected(AUDIO_BGM_TYPE type);
    /// Any clip as custom music, repeated until StopPlayCustom.
    void PlaySelected(std::shared_ptr<audio::AudioClip> clip);
    void StopPlayCustom() { custom_bgm.reset(); }
    /// Ends the current clip; the end-of-clip rule runs next frame.
    void Skip() { clip_length_remaining = 0.0f; }
    void SetVolume(float volume);
    /// The clips of the type; nullptr for NUM_BGM_TYPES or any other value.
    std::vector<std::shared_ptr<audio::AudioClip>>* GetAudioType(AUDIO_BGM_TYPE type);
    /// Starts whichever of the two music sources is not playing and begins the cross-fade.
    void FadeInOut();

    void Awake() override;
    void Update() override;

  private:
    bool* RandomiseFlag(AUDIO_BGM_TYPE type);
    int* SelectedIndex(AUDIO_BGM_TYPE type);
    int* RotationIndex(AUDIO_BGM_TYPE type);
    /// The music source at index 0 or 1 (nullptr when not authored or gone).
    audio::AudioSource* Source(int index) const;
    int MusicSourceCount() const;
    /// Moves to the other music source and puts the clip on it.
    void PlaceOnNextSource(const std::shared_ptr<audio::AudioClip>& clip);
};

}  // namespace zoo::presentation
