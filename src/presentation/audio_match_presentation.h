#pragma once

#include <string>

#include "match/match_hooks.h"

namespace zoo::presentation {

/// The match's client-side sound calls, played by the music and effect managers: the action
/// music at match start, the keyed common sounds and a unit's own deploy clip (found by name
/// among the registered `audio::AudioClip` resources). The client's full presentation derives
/// from it and is registered with `match::MatchHooks::Register`.
class AudioMatchPresentation : public match::MatchPresentation {
  public:
    void PlayActionMusic() override;
    void PlaySfxKey(const std::string& key) override;
    void PlaySfxClip2D(const std::string& clip) override;
};

}  // namespace zoo::presentation
