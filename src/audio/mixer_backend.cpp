#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio_backend.h"
#include "engine/log.h"

namespace zoo::audio {

namespace {

/// SDL2_mixer channels as voices: a voice owns its channel until it ends or is stopped, and a
/// channel's owner is remembered so that a later voice on the same channel is not mistaken for
/// an earlier one.
class MixerAudioBackend : public IAudioBackend {
  public:
    ~MixerAudioBackend() override {
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    VoiceId Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override {
        Mix_Chunk* chunk = ChunkOf(clip);
        if (!chunk) return 0;
        int channel = FreeChannel();
        Mix_Volume(channel, ToMixVolume(volume));
        if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
            engine::Log::Warning("[Audio] Cannot play {}: {}", clip->name(), Mix_GetError());
            return 0;
        }
        owners_[static_cast<std::size_t>(channel)] = ++next_;
        return next_;
    }

    void Stop(VoiceId voice) override {
        if (int ch = ChannelOf(voice); ch >= 0) {
            Mix_HaltChannel(ch);
            owners_[static_cast<std::size_t>(ch)] = 0;
        }
    }

    bool IsPlaying(VoiceId voice) const override {
        int ch = ChannelOf(voice);
        return ch >= 0 && Mix_Playing(ch) != 0;
    }

    void SetVolume(VoiceId voice, float volume) override {
        if (int ch = ChannelOf(voice); ch >= 0) Mix_Volume(ch, ToMixVolume(volume));
    }

  private:
    static int ToMixVolume(float v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }

    int ChannelOf(VoiceId voice) const {
        if (voice == 0) return -1;
        auto it = std::find(owners_.begin(), owners_.end(), voice);
        return it == owners_.end() ? -1 : static_cast<int>(it - owners_.begin());
    }

    int FreeChannel() {
        for (std::size_t ch = 0; ch < owners_.size(); ++ch)
            if (!Mix_Playing(static_cast<int>(ch))) return static_cast<int>(ch);
        // Every channel is busy: the pool of sources grows without bound, so channels do too.
        std::size_t grown = std::max<std::size_t>(16, owners_.size() * 2);
        Mix_AllocateChannels(static_cast<int>(grown));
        std::size_t first = owners_.size();
        owners_.resize(grown, 0);
        return static_cast<int>(first);
    }

    static Mix_Chunk* ChunkOf(const std::shared_ptr<AudioClip>& clip) {
        if (!clip || clip->fileBytes().empty()) return nullptr;
        if (clip->backendData) return static_cast<Mix_Chunk*>(clip->backendData.get());
        const auto& bytes = clip->fileBytes();
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!chunk) {
            engine::Log::Warning("[Audio] Cannot decode {}: {}", clip->name(), Mix_GetError());
            return nullptr;
        }
        // Freeing a chunk needs no open device (SDL_mixer then only releases its memory), so
        // a clip may outlive the mixer.
        clip->backendData = std::shared_ptr<void>(
            chunk, [](void* c) { Mix_FreeChunk(static_cast<Mix_Chunk*>(c)); });
        return chunk;
    }

    std::vector<VoiceId> owners_;
    VoiceId next_ = 0;
};

}  // namespace

bool Audio::UseMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::Log::Warning("[Audio] No audio: {}", SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        engine::Log::Warning("[Audio] No audio device: {}", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SetBackend(std::make_unique<MixerAudioBackend>());
    return true;
}

}  // namespace zoo::audio
