/*
 * Turns the asset manifest into registered resources and sorted sound lists. Sprites go to the
 * resource registry alone, while sounds and music pass through one shared loader that registers
 * the clip and also returns it, so the registry and the lists share the same clip object.
 */
#include "presentation/asset_manifest.h"

#include "engine/log.h"
#include "engine/resources.h"
#include "gfx/sprite.h"

namespace zoo::presentation {

ManifestAudio RegisterManifestAssets() {
    ManifestAudio audio;
    auto manifest = engine::Resources::LoadJson("manifest.json");
    if (!manifest) return audio;
    const auto root = engine::Resources::AssetsRoot();
    // A missing section reads as an empty array, so a manifest without sprites, sounds or music is
    // accepted.
    for (const auto& entry : manifest->value("sprites", nlohmann::json::array())) {
        std::string name = entry.value("name", "");
        auto texture = gfx::Texture::Load(root / entry.value("path", ""));
        if (name.empty() || !texture) continue;
        // The pivot is the picture's centre. At the default of 100 pixels per unit, a
        // 200-pixel-wide sprite is 2 units wide.
        engine::Resources::Register<gfx::Sprite>(
            name, gfx::Sprite::Create(std::move(texture), {0.5f, 0.5f},
                                      entry.value("pixelsPerUnit", 100.0f)));
    }
    auto loadClip = [&](const nlohmann::json& entry) -> std::shared_ptr<audio::AudioClip> {
        std::string name = entry.value("name", "");
        auto clip = audio::AudioClip::Load(root / entry.value("path", ""));
        if (name.empty() || !clip) return nullptr;
        engine::Resources::Register<audio::AudioClip>(name, clip);
        return clip;
    };
    for (const auto& entry : manifest->value("sounds", nlohmann::json::array()))
        if (auto clip = loadClip(entry)) audio.common.push_back({entry.value("key", ""), clip});
    for (const auto& entry : manifest->value("music", nlohmann::json::array())) {
        auto clip = loadClip(entry);
        if (!clip) continue;
        // The clip is already registered by now, so one with an unknown type can still be found by
        // name but joins no list. The match is case-sensitive.
        std::string type = entry.value("type", "");
        if (type == "AMBIENT")
            audio.ambient.push_back(clip);
        else if (type == "ACTION")
            audio.action.push_back(clip);
        else if (type == "MENU")
            audio.menu.push_back(clip);
        else
            engine::Log::Warning("[Assets] Unknown music type {} for {}", type, clip->name());
    }
    return audio;
}

}  // namespace zoo::presentation
