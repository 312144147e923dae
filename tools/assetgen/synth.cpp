/*
 * Builds sounds by adding waveforms into a float buffer and saves the mix as a WAV file. Each Add
 * function turns its start and length into sample indices with At, lengthens the buffer with Grow
 * and adds to what is there, so overlapping calls mix. The sum is unlimited until WriteWav clips
 * it.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace zoo::assetgen {

namespace {
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// Never shortens, so a sound placed inside a longer mix leaves the tail alone.
void Grow(Samples& out, std::size_t end) {
    if (out.size() < end) out.resize(end, 0.0f);
}

// Truncates to a whole sample: 0.5 s is index 11025.
std::size_t At(float seconds) {
    return static_cast<std::size_t>(seconds * kSampleRate);
}
}  // namespace

Samples Silence(float seconds) {
    return Samples(At(seconds), 0.0f);
}

// Twelve notes double the frequency: 69 gives 440 Hz, 81 gives 880 Hz.
float Midi(int note) {
    return 440.0f * std::pow(2.0f, (note - 69) / 12.0f);
}

void AddNote(Samples& out, float start, float seconds, float frequency, float gain, int shape,
             float decay) {
    std::size_t first = At(start), count = At(seconds);
    Grow(out, first + count);
    for (std::size_t i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / kSampleRate;
        float phase = std::fmod(frequency * t, 1.0f);
        float wave = shape == 0   ? std::sin(kTau * phase)
                     : shape == 1 ? 1.0f - 4.0f * std::fabs(phase - 0.5f)
                                  : (phase < 0.5f ? 1.0f : -1.0f);
        // Ramps of 10 ms in and 20 ms out keep the wave from starting or stopping with a click.
        float attack = std::min(1.0f, t / 0.01f);
        float release = std::min(1.0f, (seconds - t) / 0.02f);
        out[first + i] += gain * wave * attack * release * std::exp(-decay * t);
    }
}

void AddSweep(Samples& out, float start, float seconds, float from, float to, float gain) {
    std::size_t first = At(start), count = At(seconds);
    Grow(out, first + count);
    float phase = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        float u = static_cast<float>(i) / static_cast<float>(count);
        // Phase is accumulated because the frequency changes with each sample; frequency times
        // time would bend the pitch wrongly.
        phase += (from + (to - from) * u) / kSampleRate;
        float envelope = std::min(1.0f, u / 0.05f) * (1.0f - u);
        out[first + i] += gain * std::sin(kTau * std::fmod(phase, 1.0f)) * envelope;
    }
}

void AddNoise(Samples& out, float start, float seconds, float gain, float smoothing,
              std::uint32_t seed) {
    std::size_t first = At(start), count = At(seconds);
    Grow(out, first + count);
    // Xorshift never leaves zero, so seed 0 becomes 1.
    std::uint32_t state = seed ? seed : 1;
    float smooth = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;  // xorshift32
        float white = static_cast<float>(state) / 4294967295.0f * 2.0f - 1.0f;
        // One-pole low-pass: a higher smoothing keeps more of the previous value, which dulls and
        // also quietens the noise.
        smooth = smoothing * smooth + (1.0f - smoothing) * white;
        float u = static_cast<float>(i) / static_cast<float>(count);
        out[first + i] += gain * smooth * (1.0f - u) * (1.0f - u);
    }
}

bool WriteWav(const std::filesystem::path& path, const Samples& samples) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    auto data = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: one second has 44100 data bytes and stores
    // 44136.
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kSampleRate);
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data);
    for (float s : samples) {
        // Clamping before scaling keeps the value within -32767..32767, so the narrowing cast
        // cannot wrap.
        auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        u16(static_cast<std::uint16_t>(v));
    }
    return static_cast<bool>(out);
}

}  // namespace zoo::assetgen
