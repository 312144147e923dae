#pragma once

#include <filesystem>

namespace zoo::assetgen {

/// Writes the placeholder art (a sprite for every animal of the catalog, board and UI pieces),
/// the synthesised sounds and music, and `manifest.json` listing them, under `outDir`. The same
/// catalog gives the same files. Failure: error log, false.
bool GenerateAssets(const std::filesystem::path& animalsJson, const std::filesystem::path& outDir);

}  // namespace zoo::assetgen
