#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_clip.h"

namespace zoo::audio {

/// A playing sound, as the back end knows it. 0 is none.
using VoiceId = std::uint64_t;

/// Where sources play. Main thread only.
class IAudioBackend {
  public:
    virtual ~IAudioBackend() = default;
    /// Starts the clip from its beginning; 0 when it cannot play.
    virtual VoiceId Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    virtual void SetVolume(VoiceId voice, float volume) = 0;
};

/// Plays nothing aloud: a voice plays for its clip's length on the engine clock (a looping one
/// until stopped). The default back end, so tests and the server make no sound.
class NullAudioBackend : public IAudioBackend {
  public:
    VoiceId Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetVolume(VoiceId, float) override {}

  private:
    struct Voice {
        VoiceId id;
        double endsAt;
        bool loop;
    };
    std::vector<Voice> voices_;
    VoiceId next_ = 0;
};

/// The process's back end.
class Audio {
  public:
    /// The SDL2_mixer back end on the default output device. False (warning, the null back end
    /// stays) when no device opens.
    static bool UseMixer();
    static void UseNull();
    static void SetBackend(std::unique_ptr<IAudioBackend> backend);
    static IAudioBackend& backend();
};

}  // namespace zoo::audio
