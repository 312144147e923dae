/*
 * Works out the settings file's place from environment variables, then reads its JSON over the
 * defaults of a fresh settings object.
 */
#include "frontend/client_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "platform/json_util.h"

namespace zoo::frontend {

std::filesystem::path ClientSettings::DefaultPath() {
    // An empty variable counts as unset, here and below, so with all three empty the path is
    // relative to the working directory.
    if (const char* set = std::getenv("ZOOVANTA_CLIENT_SETTINGS"); set && *set) return set;
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = ".";
    }
    return base / "zoovanta" / "client.json";
}

ClientSettings ClientSettings::Load(const std::filesystem::path& file) {
    ClientSettings settings;
    std::error_code missing;
    // With the error code argument a failed lookup does not throw; it reads as a missing file and
    // gives the defaults.
    if (!std::filesystem::exists(file, missing)) return settings;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that exists but cannot be opened ends in the same warning as malformed JSON.
    std::optional<platform::Json> json = in ? platform::ParseJson(text.str()) : std::nullopt;
    if (!json || !json->is_object()) {
        engine::Log::Warning("[ClientSettings] " + file.string() +
                             " is not a JSON object; using the defaults.");
        return settings;
    }
    // Each field's current value, the default, goes in as the fallback for its key.
    auto take = [&](const char* key, std::string& field) {
        field = platform::ReadText(*json, key, field);
    };
    take("supabaseUrl", settings.supabaseUrl);
    take("supabaseAnonKey", settings.supabaseAnonKey);
    take("guestEmailDomain", settings.guestEmailDomain);
    take("gameServerHostMarker", settings.gameServerHostMarker);
    take("gameWebPageUrl", settings.gameWebPageUrl);
    return settings;
}

}  // namespace zoo::frontend
