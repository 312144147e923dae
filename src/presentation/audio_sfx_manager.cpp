/*
 * Plays sound effects from a pool of sources on the manager's own object, so that sounds can
 * overlap. Each request sets the current effect type, then takes the first idle source or adds a
 * new one, and the final step reads that type before playing.
 */
#include "presentation/audio_sfx_manager.h"

#include "engine/game_object.h"
#include "engine/scene_manager.h"

namespace zoo::presentation {

void AudioSfxManager::Awake() {
    if (!m_instance) {
        m_instance = this;
        engine::SceneManager::DontDestroyOnLoad(&gameObject());
    } else {
        engine::Destroy(&gameObject());
    }
    audio_sources.clear();
    for (int i = 0; i < audio_source_init_amount; ++i) CreateNewAudioSource();
}

audio::AudioSource* AudioSfxManager::CreateNewAudioSource() {
    auto* source = gameObject().AddComponent<audio::AudioSource>();
    source->playOnAwake = false;
    source->loop = false;
    source->outputAudioMixerGroup = output_group;
    audio_sources.emplace_back(source);
    return source;
}

void AudioSfxManager::OnPlayNewAudioClip(const std::shared_ptr<audio::AudioClip>& clip) {
    sfx_type_current = SFX_TYPE::_2D;
    SearchAndPlayAudioClip(clip);
}

// The loop does not stop at the first match, so a key listed twice plays both clips. An unknown
// key plays nothing.
void AudioSfxManager::OnPlayNewAudioClip(const std::string& audio_clip_key) {
    sfx_type_current = SFX_TYPE::_2D;
    for (const auto& common : audioclip_common_list)
        if (common.Key() == audio_clip_key) SearchAndPlayAudioClip(common.Clip());
}

// A busy source is never interrupted: if four sources are all playing, a fifth is created and
// stays in the pool for later sounds.
void AudioSfxManager::SearchAndPlayAudioClip(const std::shared_ptr<audio::AudioClip>& clip) {
    for (auto& ref : audio_sources) {
        if (auto* source = ref.get(); source && !source->isPlaying()) {
            PlayAudio(*source, clip);
            return;
        }
    }
    PlayAudio(*CreateNewAudioSource(), clip);
}

void AudioSfxManager::PlayAudio(audio::AudioSource& source,
                                const std::shared_ptr<audio::AudioClip>& clip) {
    if (sfx_type_current != SFX_TYPE::_2D) return;
    source.clip = clip;
    // Pool sources are reused, so the volume is put back to full for each sound.
    source.SetVolume(1.0f);
    source.Play();
}

}  // namespace zoo::presentation
