#pragma once

#include <memory>
#include <string>

#include "audio/audio_clip.h"

namespace zoo::presentation {

/// A common sound effect and the key the rest of the client names it by.
struct AudioClipCommon {
    std::string key;
    std::shared_ptr<audio::AudioClip> clip;

    const std::string& Key() const { return key; }
    const std::shared_ptr<audio::AudioClip>& Clip() const { return clip; }
};

}  // namespace zoo::presentation
