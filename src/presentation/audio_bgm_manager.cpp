/*
 * Plays background music by swapping between two sources and counting down the length of the
 * current clip. A play call picks a clip, places it on the source whose turn it is, resets the
 * countdown and starts the fade. The per-frame update then moves the two volumes in opposite
 * directions, and once the countdown has run out it asks for the custom clip again, or for the
 * current type if there is none.
 */
#include "presentation/audio_bgm_manager.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/time.h"

namespace zoo::presentation {

void AudioBgmManager::Awake() {
    if (!m_instance) {
        m_instance = this;
        engine::SceneManager::DontDestroyOnLoad(&gameObject());
        // The current type still has its initial NUM_BGM_TYPES value here, so the same-type check
        // in PlayRandom lets the first request through. This start uses the turn order whatever
        // the randomise flag says.
        PlayRandom(default_bgm);
    } else {
        engine::Destroy(&gameObject());
    }
    // A full fade takes 3 seconds, so volumes change by a third per second. Only Update reads this
    // value, so setting it after the first play call is early enough.
    fading_duration_inverse = 1.0f / fade_duration;
}

bool* AudioBgmManager::RandomiseFlag(AUDIO_BGM_TYPE type) {
    switch (type) {
        case AUDIO_BGM_TYPE::AMBIENT:
            return &randomise_music_ambient;
        case AUDIO_BGM_TYPE::ACTION:
            return &randomise_music_action;
        case AUDIO_BGM_TYPE::MENU:
            return &randomise_music_menu;
        default:
            return nullptr;
    }
}

int* AudioBgmManager::SelectedIndex(AUDIO_BGM_TYPE type) {
    switch (type) {
        case AUDIO_BGM_TYPE::AMBIENT:
            return &selected_ambient_index;
        case AUDIO_BGM_TYPE::ACTION:
            return &selected_action_index;
        case AUDIO_BGM_TYPE::MENU:
            return &selected_menu_index;
        default:
            return nullptr;
    }
}

int* AudioBgmManager::RotationIndex(AUDIO_BGM_TYPE type) {
    switch (type) {
        case AUDIO_BGM_TYPE::AMBIENT:
            return &random_ambient_index;
        case AUDIO_BGM_TYPE::ACTION:
            return &random_action_index;
        case AUDIO_BGM_TYPE::MENU:
            return &random_menu_index;
        default:
            return nullptr;
    }
}

std::vector<std::shared_ptr<audio::AudioClip>>* AudioBgmManager::GetAudioType(AUDIO_BGM_TYPE type) {
    switch (type) {
        case AUDIO_BGM_TYPE::AMBIENT:
            return &ambient_audio;
        case AUDIO_BGM_TYPE::ACTION:
            return &action_audio;
        case AUDIO_BGM_TYPE::MENU:
            return &menu_audio;
        default:
            return nullptr;
    }
}

int AudioBgmManager::MusicSourceCount() const {
    return static_cast<int>(std::min<std::size_t>(audio_source.size(), 2));
}

audio::AudioSource* AudioBgmManager::Source(int index) const {
    if (index < 0 || index >= MusicSourceCount()) return nullptr;
    return audio_source[static_cast<std::size_t>(index)].get();
}

// A value that is no music type has no flag and falls through to PlaySelected, which logs the
// warning and changes nothing.
void AudioBgmManager::PlayBgmType(AUDIO_BGM_TYPE type) {
    bool* randomise = RandomiseFlag(type);
    if (randomise && *randomise)
        PlayRandom(type);
    else
        PlaySelected(type);
}

void AudioBgmManager::PlaceOnNextSource(const std::shared_ptr<audio::AudioClip>& clip) {
    // Only the two faded sources take turns, so the music never lands on a source that the
    // cross-fade leaves alone.
    int count = MusicSourceCount();
    // With two sources the index goes 0, 1, 0; with one it stays 0, because (0 + 1) % 1 is 0, and
    // the new clip replaces the old one without a partner to fade out.
    audio_source_current = count > 0 ? (audio_source_current + 1) % count : 0;
    if (auto* source = Source(audio_source_current)) {
        // A new clip replaces the old one from its start, as putting a clip on a playing
        // source does.
        source->Stop();
        source->clip = clip;
    }
    // The countdown is set even when there is no source to play on. A null clip gives 0, which
    // makes the next Update treat the clip as ended.
    clip_length_remaining = clip ? clip->length() : 0.0f;
}

void AudioBgmManager::PlayRandom(AUDIO_BGM_TYPE type) {
    // This check comes before any state changes, so a repeated request for the playing type leaves
    // the turn and the custom clip alone.
    if (type == audio_type_current && !enable_override_music) return;
    custom_bgm.reset();
    auto* clips = GetAudioType(type);
    int* rotation = RotationIndex(type);
    if (!clips || !rotation) return;  // not a music type: no clips
    int count = static_cast<int>(clips->size());
    // The index advances before it is used: with three clips and a start at 0, the order is 1, 2,
    // 0. For an empty list it is reset to 0 and the call ends before the current type or source
    // changes.
    if (++*rotation >= count) *rotation = 0;
    if (count == 0) return;
    audio_type_current = type;
    PlaceOnNextSource((*clips)[static_cast<std::size_t>(*rotation)]);
    FadeInOut();
}

void AudioBgmManager::PlaySelected(AUDIO_BGM_TYPE type) {
    auto* clips = GetAudioType(type);
    int* selected = SelectedIndex(type);
    // An index past the clips is as good as none.
    if (!clips || !selected || *selected < 0 || *selected >= static_cast<int>(clips->size())) {
        engine::Log::Warning("Music not selected");
        return;
    }
    audio_type_current = type;
    PlaceOnNextSource((*clips)[static_cast<std::size_t>(*selected)]);
    FadeInOut();
}

// The clip is taken by value because Update passes custom_bgm itself, which is assigned here. Each
// repeat also changes source, so the clip fades in again.
void AudioBgmManager::PlaySelected(std::shared_ptr<audio::AudioClip> clip) {
    if (!clip) return;
    custom_bgm = clip;
    PlaceOnNextSource(clip);
    FadeInOut();
}

void AudioBgmManager::SetVolume(float volume) {
    for (auto& ref : audio_source)
        if (auto* source = ref.get()) source->SetVolume(volume);
}

// Starts the source that PlaceOnNextSource has just stopped; one that is still playing is not
// restarted and can fade out smoothly. Volumes are left to Update.
void AudioBgmManager::FadeInOut() {
    for (int i = 0; i < MusicSourceCount(); ++i)
        if (auto* source = Source(i); source && !source->isPlaying()) source->Play();
    fading_in_process = true;
}

void AudioBgmManager::Update() {
    if (clip_length_remaining > 0.0f) {
        // The countdown uses unscaled time and the fade below scaled time, so a time scale of zero
        // holds the fade but not the countdown.
        clip_length_remaining -= engine::Time::unscaledDeltaTime();
    } else if (custom_bgm) {
        PlaySelected(custom_bgm);
    } else {
        PlayRandom(audio_type_current);
    }

    if (!fading_in_process) return;
    float r = engine::Time::deltaTime() * fading_duration_inverse;
    auto* current = Source(audio_source_current);
    // With fewer than two sources the index is -1, for which Source gives nullptr, so only the
    // current source is faded.
    auto* other = Source(MusicSourceCount() == 2 ? 1 - audio_source_current : -1);
    if (current) current->SetVolume(std::clamp(current->volume() + r, 0.0f, 1.0f));
    if (other) other->SetVolume(std::clamp(other->volume() - r, 0.0f, 1.0f));
    // Exact comparison works because the clamp ends on exactly 0 or 1. An absent source counts as
    // finished, otherwise the fade would never end.
    if ((!current || current->volume() == 1.0f) && (!other || other->volume() == 0.0f))
        fading_in_process = false;
}

}  // namespace zoo::presentation
