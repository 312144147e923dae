#pragma once

#include "engine/routine.h"

namespace zoo::presentation {

class MatchOverlayUI;

/// Waits (inside a routine) until a routine started elsewhere has ended; at least one frame.
engine::Routine WaitFor(engine::Coroutine running);

/// The overlay at alpha 1 catching pointer hits, or at alpha 0 letting them through.
void SetOverlayVisible(MatchOverlayUI& overlay, bool visible);

}  // namespace zoo::presentation
