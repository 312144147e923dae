#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/json_util.h"

namespace zoo::platform {

/// Stored preferences: typed text and integer values under string keys, kept in one JSON file
/// that only its owner can read. Changes stay in memory until `Save`, which replaces the file
/// atomically (a crash leaves either the old or the new file, never half of one).
class Preferences {
  public:
    /// Reads `file` when it exists; an unreadable file counts as empty.
    explicit Preferences(std::filesystem::path file);

    /// "ZOOVANTA_PREFERENCES" when set, else "$XDG_CONFIG_HOME/zoovanta/preferences.json"
    /// (or "~/.config/...").
    static std::filesystem::path DefaultPath();
    /// The process-wide preferences at DefaultPath, made on first use.
    static Preferences& Default();

    bool HasKey(const std::string& key) const;
    /// `fallback` when the key is missing or holds an integer.
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    /// `fallback` when the key is missing or holds text.
    int32_t GetInt(const std::string& key, int32_t fallback = 0) const;
    void SetString(const std::string& key, const std::string& value);
    void SetInt(const std::string& key, int32_t value);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    /// Writes the file (mode 0600, parent folder created 0700). False when it could not.
    bool Save();

    const std::filesystem::path& File() const { return file_; }

  private:
    std::filesystem::path file_;
    Json values_ = Json::object();
};

}  // namespace zoo::platform
