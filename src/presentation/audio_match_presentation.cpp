/*
 * Forwards the match's sound calls to the music and effect managers through their shared
 * instances. While a manager does not exist, its calls do nothing.
 */
#include "presentation/audio_match_presentation.h"

#include "engine/resources.h"
#include "presentation/audio_bgm_manager.h"
#include "presentation/audio_sfx_manager.h"

namespace zoo::presentation {

void AudioMatchPresentation::PlayActionMusic() {
    if (auto* bgm = AudioBgmManager::m_instance.get()) bgm->PlayAction();
}

void AudioMatchPresentation::PlaySfxKey(const std::string& key) {
    if (auto* sfx = AudioSfxManager::m_instance.get()) sfx->OnPlayNewAudioClip(key);
}

void AudioMatchPresentation::PlaySfxClip2D(const std::string& clip) {
    auto* sfx = AudioSfxManager::m_instance.get();
    auto found = engine::Resources::Load<audio::AudioClip>(clip);
    if (!sfx || !found) return;
    // SearchAndPlayAudioClip does not choose a type itself and PlayAudio ignores any type but _2D,
    // so it must be set before the call.
    sfx->sfx_type_current = SFX_TYPE::_2D;
    sfx->SearchAndPlayAudioClip(found);
}

}  // namespace zoo::presentation
