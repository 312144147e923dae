#pragma once

#include <memory>
#include <string>

namespace zoo::audio {

/// A named output that sources play through; its volume scales theirs.
struct AudioMixerGroup {
    std::string name;
    float volume = 1.0f;

    static std::shared_ptr<AudioMixerGroup> Create(std::string name, float volume = 1.0f) {
        return std::make_shared<AudioMixerGroup>(AudioMixerGroup{std::move(name), volume});
    }
};

}  // namespace zoo::audio
