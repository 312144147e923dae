#pragma once

#include <filesystem>
#include <string>

#include "gfx/color.h"
#include "gfx/image.h"

namespace zoo::assetgen {

/// Writes the placeholder art (a sprite for every animal of the catalog, board and UI pieces),
/// the synthesised sounds and music, and `manifest.json` listing them, under `outDir`. The same
/// catalog gives the same files. Failure: error log, false.
bool GenerateAssets(const std::filesystem::path& animalsJson, const std::filesystem::path& outDir);

/// The colour of an animal's line, by catalog id.
gfx::Color AnimalBodyColor(int id);
/// The placeholder picture of one animal of the catalog (128 x 128).
gfx::Image AnimalSprite(int id, const std::string& displayName);
/// The same animal without its name banner and id: the almanac's portrait.
gfx::Image AnimalBody(int id);

}  // namespace zoo::assetgen
