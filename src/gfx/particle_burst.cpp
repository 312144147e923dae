/*
 * Emits rings of particles, then moves, ages and draws them as fading squares. Play emits at once;
 * Update advances what is alive before it looks at the emission cycle. Stop ends only the
 * emission, so isPlaying stays true until the last particle has expired.
 */
#include "gfx/particle_burst.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/time.h"
#include "engine/transform.h"
#include "gfx/camera.h"
#include "gfx/renderer.h"

namespace zoo::gfx {

void ParticleBurst::OnEnable() {
    WorldRenderer::OnEnable();
    if (playOnAwake) Play();
}

void ParticleBurst::Play() {
    // Particles of an earlier burst stay alive beside the new ones.
    random_.seed(seed);
    emitting_ = true;
    cycleTime_ = 0.0f;
    Emit();
}

void ParticleBurst::Stop() {
    emitting_ = false;
}

bool ParticleBurst::isPlaying() const {
    return emitting_ || !particles_.empty();
}

void ParticleBurst::Emit() {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    engine::Vec3 origin = transform().position();
    for (int i = 0; i < count; ++i) {
        // Evenly around the circle with some jitter, so a burst reads as a ring.
        float angle = 2.0f * std::numbers::pi_v<float> * (static_cast<float>(i) + unit(random_)) /
                      static_cast<float>(std::max(1, count));
        float v = speed * (0.5f + 0.5f * unit(random_));
        particles_.push_back({origin, {std::cos(angle) * v, std::sin(angle) * v}, 0.0f});
    }
}

void ParticleBurst::Update() {
    float dt = engine::Time::deltaTime();
    for (auto& p : particles_) {
        p.age += dt;
        p.position += engine::Vec3(p.velocity * dt);
    }
    // Runs before the emission below, so new particles first move on the next Update.
    std::erase_if(particles_, [this](const Particle& p) { return p.age >= lifetime; });
    if (!emitting_) return;
    cycleTime_ += dt;
    if (cycleTime_ < duration) return;
    if (loop) {
        // Keeps the remainder so the rhythm does not drift: 1.2 s with a duration of 0.5 leaves
        // 0.2. However many cycles a frame spans, one burst follows.
        cycleTime_ = duration > 0.0f ? std::fmod(cycleTime_, duration) : 0.0f;
        Emit();
    } else {
        emitting_ = false;
    }
}

void ParticleBurst::Draw(Renderer& renderer, const Camera& camera) const {
    float ppu = camera.pixelsPerUnit();
    for (const auto& p : particles_) {
        // At life 0.5 the alpha is halved but the edge is still 0.75 of its size.
        float life = lifetime > 0.0f ? std::clamp(1.0f - p.age / lifetime, 0.0f, 1.0f) : 0.0f;
        float edge = size * (0.5f + 0.5f * life) * ppu;
        engine::Vec3 at = camera.WorldToScreenPoint(p.position);
        renderer.DrawRect({at.x - edge * 0.5f, at.y - edge * 0.5f, edge, edge},
                          color.WithAlpha(color.a * life));
    }
}

}  // namespace zoo::gfx
