/*
 * Builds sound clips from a given name and length or from a WAV file. Loading decodes the file
 * once only to measure it, then drops the samples and keeps the encoded bytes in the clip.
 */
#include "audio/audio_clip.h"

#include <SDL.h>

#include <fstream>
#include <iterator>

#include "engine/log.h"

namespace zoo::audio {

// A negative or NaN length fails the comparison and becomes 0.
AudioClip::AudioClip(std::string name, float lengthSeconds, std::vector<std::uint8_t> fileBytes)
    : name_(std::move(name)),
      length_(lengthSeconds > 0.0f ? lengthSeconds : 0.0f),
      bytes_(std::move(fileBytes)) {}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, float lengthSeconds) {
    return std::make_shared<AudioClip>(std::move(name), lengthSeconds);
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::Log::Error("[AudioClip] Cannot open {}", path.string());
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // SDL reads straight from the vector's memory, so `bytes` may be moved away only after the
    // decoding. The 1 passed below makes SDL close `rw`, even on failure.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &samples, &length)) {
        engine::Log::Error("[AudioClip] Cannot read {}: {}", path.string(), SDL_GetError());
        return nullptr;
    }
    SDL_FreeWAV(samples);
    int frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    // 16-bit stereo has 4-byte frames; at 44100 Hz, 352800 bytes last 2 s.
    float seconds = frameBytes > 0 && spec.freq > 0
                        ? static_cast<float>(length) / static_cast<float>(frameBytes * spec.freq)
                        : 0.0f;
    return std::make_shared<AudioClip>(path.stem().string(), seconds, std::move(bytes));
}

}  // namespace zoo::audio
