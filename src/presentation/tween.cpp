/*
 * Calls a function with growing progress, frame by frame. Time is added before each call, so the
 * first already carries one frame's progress.
 */
#include "presentation/tween.h"

#include "engine/task.h"
#include "engine/time.h"

namespace zoo::presentation {

engine::Routine Tween(float duration, std::function<void(float)> step) {
    float elapsed = 0.0f;
    while (elapsed < duration) {
        elapsed += engine::Time::deltaTime();
        if (elapsed >= duration) break;
        step(elapsed / duration);
        co_await engine::NextFrame{};
    }
    step(1.0f);
}

}  // namespace zoo::presentation
