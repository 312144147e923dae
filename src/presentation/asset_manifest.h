#pragma once

#include <memory>
#include <vector>

#include "audio/audio_clip.h"
#include "presentation/audio_clip_common.h"

namespace zoo::presentation {

/// The sounds of the asset manifest, ready for the music and effect managers' authored lists.
struct ManifestAudio {
    std::vector<AudioClipCommon> common;  // by key, in manifest order
    std::vector<std::shared_ptr<audio::AudioClip>> ambient, action, menu;
};

/// Reads `assets/manifest.json` and registers each entry as a resource under its name: sprites
/// as `gfx::Sprite` (with the entry's pixels per unit), sounds and music as `audio::AudioClip`.
/// A missing or unreadable file is logged and skipped. Gives the sounds by key and the music
/// by type.
ManifestAudio RegisterManifestAssets();

}  // namespace zoo::presentation
