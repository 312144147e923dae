#pragma once

#include <memory>

#include "audio/audio_backend.h"
#include "audio/audio_clip.h"
#include "audio/audio_mixer_group.h"
#include "engine/component.h"

namespace zoo::audio {

/// Plays one clip at a time through the process's audio back end. Sources can be added at run
/// time like any component. A disabled or destroyed source stops.
class AudioSource : public engine::Component {
  public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    /// Plays `clip` when the component becomes enabled.
    bool playOnAwake = true;
    std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;

    /// 0..1; a change reaches a playing sound at once.
    float volume() const { return volume_; }
    void SetVolume(float volume);

    /// Starts `clip` from its beginning (stopping what played); nothing without a clip.
    void Play();
    void Stop();
    bool isPlaying() const;

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

  private:
    float EffectiveVolume() const;

    float volume_ = 1.0f;
    VoiceId voice_ = 0;
    float appliedVolume_ = -1.0f;
};

}  // namespace zoo::audio
