#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "gfx/image.h"

namespace zoo::assetgen {

/// One picture of the menu's placeholder art and where it goes under the assets folder.
struct MenuSprite {
    std::string name;
    std::string path;
    gfx::Image image;
    float pixelsPerUnit = 100.0f;
};

/// The emote pictures ("Emotes/<id>"), the profile pictures ("ProfilePictures/<id>"), the
/// almanac's tile cards ("Almanac/<asset>"), animal portraits ("Almanac/Portrait/<asset>") and
/// arrow, and the tutorial screens' pictures ("Tutorial/<stage>"), from the animal catalog.
std::vector<MenuSprite> MenuArt(const nlohmann::json& animals);

/// The registry of profile pictures: {"pictures": [{"id", "sprite"}, ...]}, the first the
/// fallback.
nlohmann::ordered_json ProfilePictureRegistry();

}  // namespace zoo::assetgen
