/*
 * Keeps preferences as one JSON object in memory, loaded once at construction and written back as
 * a whole by Save. Getters check the stored kind and use the fallback when it differs; setters
 * replace whatever the key held. Changes not saved before the object goes away are lost.
 */
#include "platform/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zoo::platform {

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    // On a missing or unparsable file the values stay an empty object, so the getters still work
    // and the next Save writes a fresh file.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    auto json = ParseJson(text.str());
    if (json && json->is_object()) values_ = std::move(*json);
}

std::filesystem::path Preferences::DefaultPath() {
    // A variable that is set but empty counts as unset, here and for the two below.
    if (const char* explicitPath = std::getenv("ZOOVANTA_PREFERENCES");
        explicitPath && *explicitPath)
        return explicitPath;
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return base / "zoovanta" / "preferences.json";
}

Preferences& Preferences::Default() {
    // The path is worked out on the first call only; later changes to the environment have no
    // effect.
    static Preferences preferences(DefaultPath());
    return preferences;
}

bool Preferences::HasKey(const std::string& key) const {
    return values_.contains(key);
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_string() ? it->get<std::string>() : fallback;
}

int32_t Preferences::GetInt(const std::string& key, int32_t fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number_integer() ? it->get<int32_t>() : fallback;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
}

void Preferences::SetInt(const std::string& key, int32_t value) {
    values_[key] = value;
}

void Preferences::DeleteKey(const std::string& key) {
    values_.erase(key);
}

void Preferences::DeleteAll() {
    values_ = Json::object();
}

bool Preferences::Save() {
    std::error_code error;
    std::filesystem::path folder = file_.parent_path();
    // Only a folder made here gets the private mode; one that already exists keeps its own.
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) return false;
        ::chmod(folder.c_str(), 0700);
    }
    // The temporary file sits beside the target because a rename is atomic only within one file
    // system.
    std::string temp = file_.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());  // mkstemp creates the file with mode 0600
    if (fd < 0) return false;
    std::string text = ToJsonText(values_);
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    // A write may take only part of the data, so the loop goes on from where it stopped.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // The data is flushed to disk before the rename, so the final name never points at contents a
    // crash could still lose.
    ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    // The close comes first in the expression so that it runs even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), file_.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace zoo::platform
