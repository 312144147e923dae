#pragma once

#include <filesystem>
#include <string>

namespace zoo::frontend {

/// The client's own settings. They come from the settings file (JSON with these keys), with the
/// defaults below for what it does not set: the backend stand-in on loopback. The environment
/// ("SUPABASE_URL", "SUPABASE_ANON_KEY") overrides the backend ones at the start-up step.
struct ClientSettings {
    static constexpr const char* kDefaultBackendUrl = "http://127.0.0.1:54321";
    /// The stand-in's public key (public keys are shipped in every client).
    static constexpr const char* kDefaultPublicKey = "sb_publishable_standin_anon";

    std::string supabaseUrl = kDefaultBackendUrl;
    std::string supabaseAnonKey = kDefaultPublicKey;
    std::string guestEmailDomain = "guest.zoovanta.local";
    /// Host names holding it belong to the game servers (secure websockets).
    std::string gameServerHostMarker;
    /// The game's web page, opened from the maintenance warning.
    std::string gameWebPageUrl = "https://zoovanta.example.com";

    /// "ZOOVANTA_CLIENT_SETTINGS" when set, else "$XDG_CONFIG_HOME/zoovanta/client.json" (or
    /// "~/.config/...").
    static std::filesystem::path DefaultPath();
    /// The file's settings over the defaults. A missing file gives the defaults; one that cannot
    /// be read as a JSON object is logged and gives the defaults; unknown keys are ignored.
    static ClientSettings Load(const std::filesystem::path& file = DefaultPath());
};

}  // namespace zoo::frontend
