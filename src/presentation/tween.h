#pragma once

#include <functional>

#include "engine/routine.h"

namespace zoo::presentation {

/// A timed routine over `duration` seconds of scaled time: `step` gets the linear fraction
/// elapsed / duration (clamped to 0..1) once in the frame the routine starts and then once per
/// frame, and 1 at the end. With a duration of 0 it goes straight to the end.
engine::Routine Tween(float duration, std::function<void(float)> step);

/// The smooth step 3t² - 2t³ of a fraction.
inline float Eased(float t) {
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace zoo::presentation
