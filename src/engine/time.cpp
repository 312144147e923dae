/*
 * Answers each time query from the timeState of the current Engine, looked up anew on every call.
 * With no current Engine the getters fall back to neutral values, such as 0.02 for the fixed step,
 * 1 for the scale and the system clock for Now, and the setters do nothing. While inFixedStep is
 * set, time() and deltaTime() switch to the fixed-step values; the unscaled getters do not.
 */
#include "engine/time.h"

#include <charconv>
#include <cstdlib>

#include "engine/engine.h"

namespace zoo::engine {

detail::TimeState* Time::State() {
    auto* e = Engine::Current();
    return e ? &e->timeState() : nullptr;
}

double Time::time() {
    auto* s = State();
    if (!s) return 0.0;
    return s->inFixedStep ? s->fixedTime : s->time;
}
float Time::deltaTime() {
    auto* s = State();
    if (!s) return 0.0f;
    return s->inFixedStep ? s->fixedDeltaTime : s->deltaTime;
}
double Time::unscaledTime() {
    auto* s = State();
    return s ? s->unscaledTime : 0.0;
}
float Time::unscaledDeltaTime() {
    auto* s = State();
    return s ? s->unscaledDeltaTime : 0.0f;
}
float Time::fixedDeltaTime() {
    auto* s = State();
    return s ? s->fixedDeltaTime : 0.02f;
}
void Time::SetFixedDeltaTime(float seconds) {
    auto* s = State();
    // Written as a negated comparison so that NaN is rejected too; `seconds <= 0` would let it
    // through.
    if (!s || !(seconds > 0.0f)) return;
    s->fixedDeltaTime = seconds;
    char buf[32];
    // Writes the shortest decimal that reads back as the same float, then parses it as a double:
    // 0.02f becomes "0.02" and so 0.02, where plain widening gives about 0.0199999996. One byte is
    // held back for the terminator strtod needs.
    auto end = std::to_chars(buf, buf + sizeof buf - 1, seconds).ptr;
    *end = '\0';
    s->fixedDeltaExact = std::strtod(buf, nullptr);
}
double Time::fixedTime() {
    auto* s = State();
    return s ? s->fixedTime : 0.0;
}
float Time::timeScale() {
    auto* s = State();
    return s ? s->timeScale : 1.0f;
}
void Time::SetTimeScale(float scale) {
    // Zero is accepted; a negative or NaN scale leaves the old one in place.
    if (auto* s = State(); s && scale >= 0.0f) s->timeScale = scale;
}
double Time::realtimeSinceStartup() {
    auto* e = Engine::Current();
    return e ? e->clock().NowSeconds() - e->timeState().startSeconds : 0.0;
}
std::int64_t Time::frameCount() {
    auto* s = State();
    return s ? s->frameCount : 0;
}
std::chrono::system_clock::time_point Time::Now() {
    auto* e = Engine::Current();
    return e ? e->clock().WallNow() : std::chrono::system_clock::now();
}
bool Time::inFixedTimeStep() {
    auto* s = State();
    return s && s->inFixedStep;
}

}  // namespace zoo::engine
