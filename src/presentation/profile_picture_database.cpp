/*
 * Keeps one shared picture database and answers lookups by id. Instance fills the cached pointer
 * through the resource system and Reset empties it, while LoadRegistry builds a separate database
 * from JSON and leaves the cache alone.
 */
#include "presentation/profile_picture_database.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/log.h"
#include "engine/resources.h"

namespace zoo::presentation {

namespace {
// A function-local static is created on first call, so it does not depend on the initialisation
// order of other globals.
std::shared_ptr<ProfilePictureDatabase>& Loaded() {
    static std::shared_ptr<ProfilePictureDatabase> loaded;
    return loaded;
}
}  // namespace

ProfilePictureDatabase* ProfilePictureDatabase::Instance() {
    if (!Loaded()) Loaded() = engine::Resources::Load<ProfilePictureDatabase>(kResourceName);
    return Loaded().get();
}

void ProfilePictureDatabase::Reset() {
    Loaded().reset();
}

std::shared_ptr<gfx::Sprite> ProfilePictureDatabase::GetSprite(int32_t id) const {
    // A mapping without a sprite is passed over, so a later one with the same id can still supply
    // the picture.
    for (const Mapping& m : mappings)
        if (m.id == id && m.sprite) return m.sprite;
    return mappings.empty() ? nullptr : mappings.front().sprite;
}

std::shared_ptr<ProfilePictureDatabase> ProfilePictureDatabase::LoadRegistry() {
    auto db = std::make_shared<ProfilePictureDatabase>();
    const std::optional<nlohmann::json> registry =
        engine::Resources::LoadJson("profile_pictures.json");
    if (!registry) return db;
    const nlohmann::json pictures = registry->value("pictures", nlohmann::json::array());
    if (!pictures.is_array()) {
        engine::Log::Error("[ProfilePictureDatabase] profile_pictures.json has no picture list");
        return db;
    }
    for (const auto& entry : pictures) {
        // The object check comes first because the key lookups after it need an object.
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_number_integer()) {
            engine::Log::Error("[ProfilePictureDatabase] Skipped a picture without an id");
            continue;
        }
        const std::string name = entry.value("sprite", std::string());
        auto sprite = engine::Resources::Load<gfx::Sprite>(name);
        if (!sprite) engine::Log::Error("[ProfilePictureDatabase] No sprite {}", name);
        // An entry whose sprite failed to load still takes its place in the list, so the list's
        // order follows the file.
        db->mappings.push_back({entry["id"].get<int32_t>(), sprite});
    }
    return db;
}

}  // namespace zoo::presentation
