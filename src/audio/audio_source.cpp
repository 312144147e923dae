/*
 * Ties one back-end voice to a component: enabling may start it, updates keep its volume current
 * and disabling stops it. The voice id and the volume last sent are the shared state, and an id of
 * 0 means there is nothing to control.
 */
#include "audio/audio_source.h"

#include <algorithm>

namespace zoo::audio {

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (voice_) {
        appliedVolume_ = EffectiveVolume();
        Audio::backend().SetVolume(voice_, appliedVolume_);
    }
}

// A source at 0.5 in a group at 0.5 plays at 0.25; without a group the factor is 1.
float AudioSource::EffectiveVolume() const {
    return volume_ *
           (outputAudioMixerGroup ? std::clamp(outputAudioMixerGroup->volume, 0.0f, 1.0f) : 1.0f);
}

void AudioSource::Play() {
    Stop();
    if (!clip) return;
    appliedVolume_ = EffectiveVolume();
    voice_ = Audio::backend().Play(clip, appliedVolume_, loop);
}

void AudioSource::Stop() {
    if (voice_) Audio::backend().Stop(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const {
    // The id outlives a clip that ended by itself, so the back end decides.
    return voice_ && Audio::backend().IsPlaying(voice_);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::Update() {
    // The mixer group's volume may change at any time; follow it while playing.
    if (voice_ && EffectiveVolume() != appliedVolume_) {
        appliedVolume_ = EffectiveVolume();
        Audio::backend().SetVolume(voice_, appliedVolume_);
    }
}

void AudioSource::OnDisable() {
    Stop();
}

}  // namespace zoo::audio
