#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zoo::assetgen {

/// Mono samples in -1..1 at kSampleRate, made by formula (no randomness beyond a fixed-seed
/// noise), so the same sound comes out every time.
constexpr int kSampleRate = 22050;
using Samples = std::vector<float>;

Samples Silence(float seconds);
/// A note with a short attack and an exponential decay; `shape` 0 sine, 1 triangle, 2 square.
void AddNote(Samples& out, float start, float seconds, float frequency, float gain, int shape,
             float decay = 4.0f);
/// A slide from one pitch to another.
void AddSweep(Samples& out, float start, float seconds, float from, float to, float gain);
/// A burst of noise, low-passed by `smoothing` (0 none .. 0.99 dull).
void AddNoise(Samples& out, float start, float seconds, float gain, float smoothing,
              std::uint32_t seed);
/// Frequency of a MIDI note number.
float Midi(int note);

/// 16-bit PCM WAV; the samples are clipped to -1..1. Failure: false.
bool WriteWav(const std::filesystem::path& path, const Samples& samples);

}  // namespace zoo::assetgen
