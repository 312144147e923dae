#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zoo::audio {

/// A sound: its name, its length and, when loaded from a file, the encoded file bytes (a WAV).
/// A clip can be made and measured without an audio device; the mixer back end decodes it on
/// first play.
class AudioClip {
  public:
    AudioClip(std::string name, float lengthSeconds, std::vector<std::uint8_t> fileBytes = {});

    /// Reads a WAV file. Missing or unreadable: error log, nullptr.
    static std::shared_ptr<AudioClip> Load(const std::filesystem::path& path);
    /// A silent clip of that length (tests, and sounds made at run time).
    static std::shared_ptr<AudioClip> Create(std::string name, float lengthSeconds);

    const std::string& name() const { return name_; }
    /// Seconds.
    float length() const { return length_; }
    const std::vector<std::uint8_t>& fileBytes() const { return bytes_; }

    /// Back-end data kept with the clip (the mixer's decoded chunk).
    std::shared_ptr<void> backendData;

  private:
    std::string name_;
    float length_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace zoo::audio
