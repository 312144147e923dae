#include "audio/audio_backend.h"

#include <algorithm>

#include "engine/engine.h"

namespace zoo::audio {

namespace {

// Clock times are sums of decimal frame steps; a voice ends when they reach its length within
// this margin, so a 0.5 s clip ends after ten 0.05 s frames.
constexpr double kEndMargin = 1e-6;

double ClockNow() {
    auto* engine = engine::Engine::Current();
    return engine ? engine->clock().NowSeconds() : 0.0;
}

std::unique_ptr<IAudioBackend>& Current() {
    static std::unique_ptr<IAudioBackend> backend = std::make_unique<NullAudioBackend>();
    return backend;
}

}  // namespace

VoiceId NullAudioBackend::Play(const std::shared_ptr<AudioClip>& clip, float, bool loop) {
    if (!clip) return 0;
    double now = ClockNow();
    // Finished voices are forgotten as new ones start, so the list stays as long as the sounds
    // that overlap.
    std::erase_if(voices_,
                  [now](const Voice& v) { return !v.loop && now + kEndMargin >= v.endsAt; });
    voices_.push_back({++next_, now + clip->length(), loop});
    return next_;
}

void NullAudioBackend::Stop(VoiceId voice) {
    std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
}

bool NullAudioBackend::IsPlaying(VoiceId voice) const {
    auto it = std::find_if(voices_.begin(), voices_.end(),
                           [voice](const Voice& v) { return v.id == voice; });
    return it != voices_.end() && (it->loop || ClockNow() + kEndMargin < it->endsAt);
}

void Audio::UseNull() {
    Current() = std::make_unique<NullAudioBackend>();
}

void Audio::SetBackend(std::unique_ptr<IAudioBackend> backend) {
    Current() = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
}

IAudioBackend& Audio::backend() {
    return *Current();
}

}  // namespace zoo::audio
